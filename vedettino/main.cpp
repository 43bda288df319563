// vedettino: watches Zoom through the accessibility interface and prints,
// as JSON lines, whether the user is muted in the meeting.
//   vedettino                 polls until the parent process is gone
//   vedettino --una-volta     one reading, one line
//   vedettino --autotest      the built-in self-test
// Nothing is ever written on standard error.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "autotest.h"
#include "opzioni.h"
#include "piattaforma/ax.h"
#include "piattaforma/orologio.h"
#include "piattaforma/processi.h"
#include "vedetta.h"

namespace {

void scriviRiga(std::string_view riga) {
  std::fwrite(riga.data(), 1, riga.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> argomenti(argv + 1, argv + argc);

  vedettino::Vedetta vedetta(piattaforma::SystemAx(), piattaforma::OrologioDiSistema(), scriviRiga);
  switch (vedettino::modoDa(argomenti)) {
    case vedettino::Modo::kAutotest:
      return vedettino::autotest(scriviRiga);
    case vedettino::Modo::kUnaVolta:
      vedetta.stampa(vedetta.statoAdesso());
      return 0;
    case vedettino::Modo::kSorveglia:
      break;
  }
  return vedetta.sorveglia([] { return static_cast<long>(piattaforma::IdPadre()); });
}
