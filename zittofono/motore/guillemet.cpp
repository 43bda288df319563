/*
 * Wraps device names in « and » for user-facing sentences, joining several with ", ".
 */
#include "motore/guillemet.h"

namespace zittofono {

std::string TraGuillemet(const std::string& nome) { return "«" + nome + "»"; }

// An empty list gives an empty string.
std::string TraGuillemet(const std::vector<std::string>& nomi) {
  std::string testo;
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    if (i > 0) testo += ", ";
    testo += TraGuillemet(nomi[i]);
  }
  return testo;
}

}  // namespace zittofono
