// Executable path, end-of-process watch and thread names on Linux: /proc,
// pidfd and pthread_setname_np.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "processi_ospite.h"

namespace piattaforma::ospite {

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

bool NominaFiloCorrente(const char* nome) {
  // Longer names are refused with ERANGE, not cut: cut here.
  char corto[16];
  std::strncpy(corto, nome, sizeof corto - 1);
  corto[sizeof corto - 1] = '\0';
  return ::pthread_setname_np(::pthread_self(), corto) == 0;
}

}  // namespace piattaforma::ospite
