// The command line of instradino, turned into one request:
//   instradino list               (further words are ignored)
//   instradino set <pezzo-nome>   (words after the fragment are ignored)
// Words are compared exactly, case included. Anything else is a usage error.
#ifndef INSTRADINO_ARGOMENTI_H_
#define INSTRADINO_ARGOMENTI_H_

#include <string>
#include <vector>

namespace instradino {

struct Richiesta {
  enum class Azione { kUso, kElenca, kImposta };
  Azione azione = Azione::kUso;
  std::string frammento;  // kImposta only: exactly as typed
};

// `argomenti` excludes the program name.
[[nodiscard]] Richiesta LeggiArgomenti(const std::vector<std::string>& argomenti);

// The usage line, newline included.
extern const char kTestoUso[];

}  // namespace instradino

#endif  // INSTRADINO_ARGOMENTI_H_
