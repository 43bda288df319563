// Whether a journal's owner is still a running instance of this program,
// decided from the system's answers about the process (piattaforma::Processi),
// which tests give from a table.
#ifndef ZITTOFONO_DIARIO_HELPER_VIVO_H_
#define ZITTOFONO_DIARIO_HELPER_VIVO_H_

#include <cstdint>

#include "piattaforma/processi.h"

namespace zittofono {

// The executable name that marks an instance of this program.
inline constexpr const char* kNomeEseguibile = "zittofono";

// True when `pid` is at least 1, exists (a permission refusal counts as
// existing) and runs an executable whose path ends with "/zittofono". A
// program whose file was replaced while it runs still counts: the system
// may append " (deleted)" to its path.
bool helperVivo(std::int32_t pid, piattaforma::Processi& processi);
bool helperVivo(std::int32_t pid);

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_HELPER_VIVO_H_
