// The system's answers to the process questions: the parts POSIX answers the
// same way on every host are here, the others come from the host's own file.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "piattaforma/processi.h"
#include "processi_ospite.h"

namespace piattaforma {
namespace {

class ProcessiPosix final : public Processi {
 public:
  Esistenza SegnaleNullo(std::int32_t pid) override {
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return Esistenza::kEsiste;
    return errno == EPERM ? Esistenza::kPermessoNegato : Esistenza::kAssente;
  }
  std::optional<std::string> PercorsoEseguibile(std::int32_t pid) override {
    return ospite::PercorsoEseguibile(pid);
  }
  std::int32_t IdPadre() override { return static_cast<std::int32_t>(::getppid()); }
  int ApriAttesaFineProcesso(std::int32_t pid) override {
    return ospite::ApriAttesaFineProcesso(pid);
  }
  bool NominaFiloCorrente(const char* nome) override { return ospite::NominaFiloCorrente(nome); }
};

}  // namespace

Processi& ProcessiDiSistema() {
  // Never destroyed: threads may still ask while the process exits.
  static ProcessiPosix* processi = new ProcessiPosix;
  return *processi;
}

}  // namespace piattaforma
