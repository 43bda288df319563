// Executable path, end-of-process watch and thread names on macOS:
// proc_pidpath, a kqueue with an EVFILT_PROC/NOTE_EXIT event, and
// pthread_setname_np.
#include <fcntl.h>
#include <libproc.h>
#include <pthread.h>
#include <sys/event.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "processi_ospite.h"

namespace piattaforma::ospite {

std::optional<std::string> PercorsoEseguibile(std::int32_t pid) {
  // The largest buffer proc_pidpath accepts (4096 bytes); it answers with
  // the length of the path it wrote, or 0 when the system gives none (for
  // instance, the process is gone).
  char percorso[PROC_PIDPATHINFO_MAXSIZE];
  const int n =
      ::proc_pidpath(static_cast<int>(pid), percorso, static_cast<std::uint32_t>(sizeof percorso));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof percorso) return std::nullopt;
  return std::string(percorso, static_cast<std::size_t>(n));
}

int ApriAttesaFineProcesso(std::int32_t pid) {
  // Process ids below 1 name no single process that could end (0 is the
  // kernel); refused as Linux's pidfd_open refuses them.
  if (pid < 1) {
    errno = EINVAL;
    return -1;
  }
  // A kqueue is itself readable while it holds a pending event, so the
  // caller can poll it like Linux's pidfd. kqueues are not inherited by a
  // forked child; close-on-exec covers a plain exec as well.
  const int kq = ::kqueue();
  if (kq < 0) return -1;
  if (::fcntl(kq, F_SETFD, FD_CLOEXEC) != 0) {
    const int errore = errno;
    ::close(kq);
    errno = errore;
    return -1;
  }
  struct kevent evento;
  EV_SET(&evento, static_cast<std::uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0,
         nullptr);
  // With no room for returned events, kevent only registers the change and
  // reports a failed registration as -1 with errno (ESRCH: already gone).
  int esito;
  do {
    esito = ::kevent(kq, &evento, 1, nullptr, 0, nullptr);
  } while (esito < 0 && errno == EINTR);
  if (esito < 0) {
    const int errore = errno;
    ::close(kq);
    errno = errore;
    return -1;
  }
  return kq;
}

bool NominaFiloCorrente(const char* nome) {
  // macOS names only the calling thread, and keeps up to 63 bytes.
  return ::pthread_setname_np(nome) == 0;
}

}  // namespace piattaforma::ospite
