// macOS has no pipe2: the flag is set right after creation. A child forked
// by another thread in between could inherit an end; the tests that use this
// start their children from one thread.
#include "tubo.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace piattaforma {

int ApriTubo(int estremi[2]) {
  if (::pipe(estremi) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(estremi[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int errore = errno;
      ::close(estremi[0]);
      ::close(estremi[1]);
      errno = errore;
      return -1;
    }
  }
  return 0;
}

int ApriTuboCapiente(int estremi[2], int byte) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, estremi) != 0) return -1;
  const bool pronto = ::fcntl(estremi[0], F_SETFD, FD_CLOEXEC) == 0 &&
                      ::fcntl(estremi[1], F_SETFD, FD_CLOEXEC) == 0 &&
                      ::setsockopt(estremi[1], SOL_SOCKET, SO_SNDBUF, &byte, sizeof byte) == 0 &&
                      ::setsockopt(estremi[0], SOL_SOCKET, SO_RCVBUF, &byte, sizeof byte) == 0;
  if (!pronto) {
    const int errore = errno;
    ::close(estremi[0]);
    ::close(estremi[1]);
    errno = errore;
    return -1;
  }
  return 0;
}

}  // namespace piattaforma
