// The process probe on Linux: kill(pid, 0) and /proc/<pid>/exe.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "sonda_processi.h"

namespace zittofono {
namespace {

class SondaLinux final : public SondaProcessi {
 public:
  Esistenza segnaleNullo(std::int32_t pid) override {
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return Esistenza::esiste;
    // Signal 0 only checks whether the pid can be signalled; EPERM means the process exists but
    // belongs to someone else, and any other error counts as absent.
    return errno == EPERM ? Esistenza::permessoNegato : Esistenza::assente;
  }

  std::optional<std::string> percorsoEseguibile(std::int32_t pid) override {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char percorso[4096];
    // readlink writes no terminating NUL, so the string is built from its returned length.
    const ssize_t n = ::readlink(link.c_str(), percorso, sizeof percorso);
    if (n <= 0) return std::nullopt;
    return std::string(percorso, static_cast<std::size_t>(n));
  }
};

}  // namespace

SondaProcessi& sondaReale() {
  // Built once on first call and shared by every caller.
  static SondaLinux sonda;
  return sonda;
}

}  // namespace zittofono
