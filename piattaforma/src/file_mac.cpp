// File times and flushes on macOS: st_mtimespec and st_ctimespec; fsync
// leaves the data in the drive's cache, F_FULLFSYNC asks the drive to write
// it out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "piattaforma/file.h"

namespace piattaforma {

long long ModificaNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
}

long long CambioNs(const struct stat& st) {
  return static_cast<long long>(st.st_ctimespec.tv_sec) * 1000000000LL + st.st_ctimespec.tv_nsec;
}

bool SincronizzaSulDisco(int fd) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return true;
  // Some file systems (network ones, for instance) refuse F_FULLFSYNC;
  // fsync is then the most there is.
  return ::fsync(fd) == 0;
}

}  // namespace piattaforma
