#include "uscita/stdout_non_bloccante.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace captorio {

int ScriviDevurStdoutNonBloccante(const void* bytes, std::size_t length,
                                  const std::atomic<int>* stop, int fd) {
  const auto* cursore = static_cast<const unsigned char*>(bytes);
  std::size_t rimasti = length;
  while (rimasti > 0) {
    const ssize_t scritti = write(fd, cursore, rimasti);
    if (scritti > 0) {
      cursore += scritti;
      rimasti -= static_cast<std::size_t>(scritti);
      continue;
    }
    if (scritti == 0) return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (stop != nullptr && stop->load(std::memory_order_acquire) != 0) return 1;
      pollfd attesa{fd, POLLOUT, 0};
      (void)poll(&attesa, 1, 100);  // a timeout or an error just means: try again
      continue;
    }
    if (errno == EINTR) continue;
    return -1;
  }
  return 0;
}

bool LettoreAndato(int fd) {
  // Asking for writability too: macOS reports a pipe's or socket's hang-up
  // only on a descriptor polled for an event.
  pollfd stato{fd, POLLOUT, 0};
  if (poll(&stato, 1, 0) <= 0) return false;
  return (stato.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace captorio
