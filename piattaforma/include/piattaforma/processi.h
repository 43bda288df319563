// What the programs ask of the operating system about processes: whether a
// process exists, which executable it runs, this process's parent, a
// descriptor that tells when a process ends, and a name for a thread. These
// are the host system's own answers on the real Mac and on the simulated one
// alike, so there is one real implementation per host (processi_linux.cpp,
// processi_mac.cpp, chosen by the build); tests answer the same questions
// from a table (prove/processi_finti.h).
//
// Failures are values: absent results and negative descriptors with errno.
// Thread safety: the system's implementation may be called from any thread.
#ifndef PIATTAFORMA_PROCESSI_H_
#define PIATTAFORMA_PROCESSI_H_

#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma {

enum class Esistenza { kEsiste, kPermessoNegato, kAssente };

class Processi {
 public:
  Processi() = default;
  Processi(const Processi&) = delete;
  Processi& operator=(const Processi&) = delete;
  virtual ~Processi() = default;

  // The null-signal probe (kill(pid, 0)): a refusal means the process exists.
  [[nodiscard]] virtual Esistenza SegnaleNullo(std::int32_t pid) = 0;

  // The executable path of a process as the system reports it (Linux: the
  // target of /proc/<pid>/exe; macOS: proc_pidpath), at most 4096 bytes;
  // absent when the system gives none.
  [[nodiscard]] virtual std::optional<std::string> PercorsoEseguibile(std::int32_t pid) = 0;

  // This process's parent (getppid). Never fails.
  [[nodiscard]] virtual std::int32_t IdPadre() = 0;

  // A descriptor, owned by the caller and close-on-exec, that becomes
  // readable once process `pid` has ended (Linux: a pidfd; macOS: a kqueue
  // holding an exit event for the process). -1 with errno set when the
  // system cannot watch it; ESRCH when the process is already gone.
  [[nodiscard]] virtual int ApriAttesaFineProcesso(std::int32_t pid) = 0;

  // Names the calling thread, for debuggers and per-thread listings (Linux
  // keeps the first 15 bytes). False when the system refuses.
  virtual bool NominaFiloCorrente(const char* nome) = 0;
};

// The operating system's answers. Lives until the process ends.
Processi& ProcessiDiSistema();

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROCESSI_H_
