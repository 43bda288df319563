#include "scelta.h"

#include <string>

#include "minuscole.h"

namespace instradino {

std::optional<Uscita> PrimaCorrispondenza(const std::vector<Uscita>& uscite,
                                          std::string_view frammento) {
  const std::string pezzo = MinuscoleNFC(frammento);
  for (const Uscita& u : uscite) {
    if (Contiene(MinuscoleNFC(u.nome), pezzo)) return u;
  }
  return std::nullopt;
}

}  // namespace instradino
