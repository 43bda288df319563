// Executable path and end-of-process watch on macOS: proc_pidpath and a
// kqueue with an EVFILT_PROC/NOTE_EXIT event.
#include <fcntl.h>
#include <libproc.h>
#include <sys/event.h>
#include <unistd.h>

#include <cerrno>

#include "piattaforma/processi.h"

namespace piattaforma {

std::optional<std::string> PercorsoEseguibile(std::int32_t pid) {
  char percorso[PROC_PIDPATHINFO_MAXSIZE];
  const int n = ::proc_pidpath(static_cast<int>(pid), percorso, sizeof percorso);
  if (n <= 0) return std::nullopt;
  return std::string(percorso, static_cast<std::size_t>(n));
}

int ApriAttesaFineProcesso(std::int32_t pid) {
  // A kqueue is itself readable while it holds a pending event, so the
  // caller can poll it like Linux's pidfd.
  const int kq = ::kqueue();
  if (kq < 0) return -1;
  if (::fcntl(kq, F_SETFD, FD_CLOEXEC) != 0) {
    const int errore = errno;
    ::close(kq);
    errno = errore;
    return -1;
  }
  struct kevent evento;
  EV_SET(&evento, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0,
         nullptr);
  if (::kevent(kq, &evento, 1, nullptr, 0, nullptr) != 0) {
    const int errore = errno;  // ESRCH: already gone
    ::close(kq);
    errno = errore;
    return -1;
  }
  return kq;
}

}  // namespace piattaforma
