/*
 * Scans the devices in list order and returns a copy of the first whose folded name contains the
 * folded fragment.
 */
#include "scelta.h"

#include <string>

#include "comune/testo.h"

namespace instradino {

std::optional<Uscita> PrimaCorrispondenza(const std::vector<Uscita>& uscite,
                                          std::string_view frammento) {
  const std::string pezzo = comune::MinuscoloNFC(frammento);
  for (const Uscita& u : uscite) {
    if (comune::Contiene(comune::MinuscoloNFC(u.nome), pezzo)) return u;
  }
  return std::nullopt;
}

}  // namespace instradino
