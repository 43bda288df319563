/*
 * Runs the three scenario groups in a fixed order on one bench, whose folder counter and failure
 * count carry across them. A clean run removes the whole base folder, ignoring errors, and returns
 * 0; a failing one prints the count and returns 1.
 */
#include "autotest/autotest.h"

#include <system_error>

#include "autotest/autotest_banco.h"
#include "autotest/autotest_scenari.h"

namespace zittofono {

int autotest(const std::function<void(const std::string&)>& stampa) {
  autotest_banco::Banco banco(stampa);
  autotest_scenari::MuteEGuasti(banco);
  autotest_scenari::DiariEAdozione(banco);
  autotest_scenari::BlocchiERegole(banco);
  if (banco.Sbagliati() == 0) {
    // The folders are kept when something failed: they show what happened.
    std::error_code ignorato;
    std::filesystem::remove_all(banco.Base(), ignorato);
    banco.Riga("autotest: tutto giusto");
    return 0;
  }
  banco.Riga("autotest: " + std::to_string(banco.Sbagliati()) + " SBAGLIATI");
  return 1;
}

}  // namespace zittofono
