// Executable path and end-of-process watch on Linux: /proc and pidfd.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "piattaforma/processi.h"

namespace piattaforma {

std::optional<std::string> PercorsoEseguibile(std::int32_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char percorso[4096];
  const ssize_t n = ::readlink(link.c_str(), percorso, sizeof percorso);
  if (n <= 0) return std::nullopt;
  return std::string(percorso, static_cast<std::size_t>(n));
}

int ApriAttesaFineProcesso(std::int32_t pid) {
#ifdef SYS_pidfd_open
  // pidfds are close-on-exec from birth.
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace piattaforma
