// File times and flushes on Linux: st_mtim and st_ctim; fsync reaches the
// storage.
#include <sys/stat.h>
#include <unistd.h>

#include "piattaforma/file.h"

namespace piattaforma {

long long ModificaNs(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

long long CambioNs(const struct stat& st) {
  return static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
}

bool SincronizzaSulDisco(int fd) { return ::fsync(fd) == 0; }

}  // namespace piattaforma
