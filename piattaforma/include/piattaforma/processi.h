// What the programs ask of the operating system about processes: whether a
// process exists, which executable it runs, this process's parent, a
// descriptor that tells when a process ends, and a name for a thread. These are the host system's own
// answers on the real Mac and on the simulated one alike; each host has its
// own file (processi_linux.cpp, processi_mac.cpp), chosen by the build.
//
// Failures are values: absent results and negative descriptors with errno.
// Thread safety: every function may be called from any thread.
#ifndef PIATTAFORMA_PROCESSI_H_
#define PIATTAFORMA_PROCESSI_H_

#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma {

enum class Esistenza { kEsiste, kPermessoNegato, kAssente };

// The null-signal probe (kill(pid, 0)): a refusal means the process exists.
[[nodiscard]] Esistenza SegnaleNullo(std::int32_t pid);

// The executable path of a process as the system reports it (Linux: the
// target of /proc/<pid>/exe; macOS: proc_pidpath), at most 4096 bytes;
// absent when the system gives none.
[[nodiscard]] std::optional<std::string> PercorsoEseguibile(std::int32_t pid);

// This process's parent (getppid).
[[nodiscard]] std::int32_t IdPadre();

// A descriptor, owned by the caller and close-on-exec, that becomes readable
// once process `pid` has ended (Linux: a pidfd; macOS: a kqueue holding an
// exit event for the process). -1 with errno set when the system cannot
// watch it, e.g. when the process is already gone.
[[nodiscard]] int ApriAttesaFineProcesso(std::int32_t pid);

// Names the calling thread, for debuggers and per-thread listings (Linux
// keeps the first 15 bytes). False when the system refuses.
bool NominaFiloCorrente(const char* nome);

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROCESSI_H_
