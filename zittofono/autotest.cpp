/*
 * Runs the three scenario groups on one bench, then reports. With no failed check the base folder
 * is removed and 0 returned; otherwise the failure count is printed and 1 returned.
 */
#include "autotest.h"

#include <system_error>

#include "autotest_banco.h"
#include "autotest_scenari.h"

namespace zittofono {

int autotest(const std::function<void(const std::string&)>& stampa) {
  autotest_banco::Banco banco(stampa);
  autotest_scenari::muteEGuasti(banco);
  autotest_scenari::diariEAdozione(banco);
  autotest_scenari::blocchiERegole(banco);
  if (banco.sbagliati() == 0) {
    // The folders are kept when something failed: they show what happened.
    std::error_code ignorato;
    std::filesystem::remove_all(banco.base(), ignorato);
    banco.stampa("autotest: tutto giusto");
    return 0;
  }
  banco.stampa("autotest: " + std::to_string(banco.sbagliati()) + " SBAGLIATI");
  return 1;
}

}  // namespace zittofono
