// Whether a journal's owner is still a running instance of this program.
// The two system questions behind it (does the pid exist, which executable
// does it run) sit behind SondaProcessi so tests can answer them; the real
// probe asks the platform (piattaforma/processi.h).
#ifndef ZITTOFONO_DIARIO_SONDA_PROCESSI_H_
#define ZITTOFONO_DIARIO_SONDA_PROCESSI_H_

#include <cstdint>
#include <optional>
#include <string>

#include "piattaforma/processi.h"

namespace zittofono {

class SondaProcessi {
 public:
  using Esistenza = piattaforma::Esistenza;

  SondaProcessi() = default;
  SondaProcessi(const SondaProcessi&) = delete;
  SondaProcessi& operator=(const SondaProcessi&) = delete;
  virtual ~SondaProcessi() = default;

  // The null-signal probe (kill(pid, 0)).
  virtual Esistenza SegnaleNullo(std::int32_t pid) = 0;
  // The executable path of the process as the system reports it (see
  // piattaforma::PercorsoEseguibile); absent when none.
  [[nodiscard]] virtual std::optional<std::string> PercorsoEseguibile(std::int32_t pid) = 0;
};

// The real probe. Lives for the whole process.
SondaProcessi& SondaReale();

// The executable name that marks an instance of this program.
inline constexpr const char* kNomeEseguibile = "zittofono";

// True when `pid` is at least 1, exists (a permission refusal counts as
// existing) and runs an executable whose path ends with "/zittofono". A
// program whose file was replaced while it runs still counts: the system
// may append " (deleted)" to its path.
bool helperVivo(std::int32_t pid, SondaProcessi& sonda);
bool helperVivo(std::int32_t pid);

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_SONDA_PROCESSI_H_
