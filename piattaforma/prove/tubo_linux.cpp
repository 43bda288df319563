/*
 * Linux pipes are made close-on-exec atomically by pipe2 and enlarged with F_SETPIPE_SZ; on
 * failure both ends are closed.
 */
#include "tubo.h"

#include <fcntl.h>
#include <unistd.h>

namespace piattaforma {

int ApriTubo(int estremi[2]) { return ::pipe2(estremi, O_CLOEXEC); }

int ApriTuboCapiente(int estremi[2], int byte) {
  if (ApriTubo(estremi) != 0) return -1;
  if (::fcntl(estremi[1], F_SETPIPE_SZ, byte) < 0) {
    ::close(estremi[0]);
    ::close(estremi[1]);
    return -1;
  }
  return 0;
}

}  // namespace piattaforma
