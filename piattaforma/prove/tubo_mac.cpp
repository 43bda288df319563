// macOS has no pipe2: the flag is set right after creation. A child forked
// by another thread in between could inherit an end; the tests that use this
// start their children from one thread.
#include "tubo.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace piattaforma {
namespace {

// Both ends are closed when setting them up failed; errno is the failure's.
int ChiudiSeFallito(int estremi[2], bool pronto) {
  if (pronto) return 0;
  const int errore = errno;
  ::close(estremi[0]);
  ::close(estremi[1]);
  errno = errore;
  return -1;
}

bool ChiusiAllExec(const int estremi[2]) {
  return ::fcntl(estremi[0], F_SETFD, FD_CLOEXEC) == 0 &&
         ::fcntl(estremi[1], F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int ApriTubo(int estremi[2]) {
  if (::pipe(estremi) != 0) return -1;
  return ChiudiSeFallito(estremi, ChiusiAllExec(estremi));
}

int ApriTuboCapiente(int estremi[2], int byte) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, estremi) != 0) return -1;
  return ChiudiSeFallito(
      estremi, ChiusiAllExec(estremi) &&
                   ::setsockopt(estremi[1], SOL_SOCKET, SO_SNDBUF, &byte, sizeof byte) == 0 &&
                   ::setsockopt(estremi[0], SOL_SOCKET, SO_RCVBUF, &byte, sizeof byte) == 0);
}

}  // namespace piattaforma
