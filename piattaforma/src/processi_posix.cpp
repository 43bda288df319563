// The parts of the process questions that POSIX answers the same way on
// every host.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "piattaforma/processi.h"

namespace piattaforma {

Esistenza SegnaleNullo(std::int32_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return Esistenza::kEsiste;
  return errno == EPERM ? Esistenza::kPermessoNegato : Esistenza::kAssente;
}

std::int32_t IdPadre() { return static_cast<std::int32_t>(::getppid()); }

}  // namespace piattaforma
