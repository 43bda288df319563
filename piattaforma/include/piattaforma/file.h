// Two facts about files that every POSIX host has under its own name: the
// change times of a stat record to the nanosecond (Linux: st_mtim, st_ctim;
// macOS: st_mtimespec, st_ctimespec), and a flush that reaches the storage
// itself (macOS's fsync stops at the drive's cache; F_FULLFSYNC does not).
// Each host has its own file (file_linux.cpp, file_mac.cpp), chosen by the
// build, so the callers stay the same on both.
//
// Thread safety: every function may be called from any thread.
#ifndef PIATTAFORMA_FILE_H_
#define PIATTAFORMA_FILE_H_

#include <sys/stat.h>

namespace piattaforma {

// When the file's contents last changed, in nanoseconds since the epoch.
[[nodiscard]] long long ModificaNs(const struct stat& st);
// When the file's contents or its inode last changed, likewise.
[[nodiscard]] long long CambioNs(const struct stat& st);

// Flushes an open file's data and metadata to the storage: true when the
// system says they are there (errno tells why not).
[[nodiscard]] bool SincronizzaSulDisco(int fd);

}  // namespace piattaforma

#endif
