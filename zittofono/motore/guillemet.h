// Device names inside the sentences the user reads: each one between « and
// », several joined by ", ".
#ifndef ZITTOFONO_MOTORE_GUILLEMET_H_
#define ZITTOFONO_MOTORE_GUILLEMET_H_

#include <string>
#include <vector>

namespace zittofono {

[[nodiscard]] std::string TraGuillemet(const std::string& nome);
[[nodiscard]] std::string TraGuillemet(const std::vector<std::string>& nomi);

}  // namespace zittofono

#endif  // ZITTOFONO_MOTORE_GUILLEMET_H_
