// vedettino's command line: arguments are looked for anywhere in the list
// and compared exactly; anything else is ignored.
#ifndef VEDETTINO_PROCESSO_OPZIONI_H_
#define VEDETTINO_PROCESSO_OPZIONI_H_

#include <string>
#include <vector>

namespace vedettino {

enum class Modo {
  kSorveglia,  // no option: the polling loop until the parent is gone
  kUnaVolta,   // "--una-volta": one reading, one line
  kAutotest,   // "--autotest": the self-test; wins over "--una-volta"
};

[[nodiscard]] Modo ModoDa(const std::vector<std::string>& argomenti);

}  // namespace vedettino

#endif  // VEDETTINO_PROCESSO_OPZIONI_H_
