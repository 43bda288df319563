/*
 * Reads a file to its end in 64 KiB chunks with POSIX open and read, retrying reads interrupted by
 * a signal. Any other read error closes the descriptor and gives no result. An empty file gives an
 * empty string.
 */
#include "condiviso/file_intero.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace simmac {

std::optional<std::string> LeggiFileIntero(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace simmac
