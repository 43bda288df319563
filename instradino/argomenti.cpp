#include "argomenti.h"

namespace instradino {

const char kTestoUso[] = "uso: instradino list | instradino set <pezzo-nome>\n";

Richiesta LeggiArgomenti(const std::vector<std::string>& argomenti) {
  Richiesta r;
  if (argomenti.empty()) return r;
  // "list" is recognised before the argument count is looked at, so that
  // "list" alone and "list" with extra words both list.
  if (argomenti[0] == "list") {
    r.azione = Richiesta::Azione::kElenca;
    return r;
  }
  if (argomenti.size() < 2 || argomenti[0] != "set") return r;
  r.azione = Richiesta::Azione::kImposta;
  r.frammento = argomenti[1];
  return r;
}

}  // namespace instradino
