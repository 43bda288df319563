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

#include "autotest/autotest.h"
#include "comune/argomenti.h"
#include "piattaforma/ax.h"
#include "piattaforma/orologio.h"
#include "piattaforma/processi.h"
#include "processo/opzioni.h"
#include "processo/vedetta.h"

namespace {

void ScriviRiga(std::string_view riga) {
  std::fwrite(riga.data(), 1, riga.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<std::string> argomenti = comune::Argomenti(argc, argv);

  vedettino::Vedetta vedetta(piattaforma::SystemAx(), piattaforma::OrologioDiSistema(), ScriviRiga);
  switch (vedettino::ModoDa(argomenti)) {
    case vedettino::Modo::kAutotest:
      return vedettino::autotest(ScriviRiga);
    case vedettino::Modo::kUnaVolta:
      vedetta.stampa(vedetta.statoAdesso());
      return 0;
    case vedettino::Modo::kSorveglia:
      break;
  }
  return vedetta.Sorveglia(piattaforma::ProcessiDiSistema());
}
