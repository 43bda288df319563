// Restore mode: undo the mutes that earlier runs left behind, print one
// "ripristino" line and tell by the exit code whether everything came back.
#ifndef ZITTOFONO_MOTORE_RIPRISTINO_H_
#define ZITTOFONO_MOTORE_RIPRISTINO_H_

#include <functional>
#include <string>

#include "motore/muto.h"

namespace zittofono {

struct EsitoRipristino {
  std::string riga;  // the JSON line, without its newline
  int codice = 0;    // 0: nothing left muted that this run could undo
};

// Adopts stale journals (also those of live instances with `forza`), then
// unmutes this engine's devices, or everything with `esterni`. Exit code 1
// when the journal could not be written, a device stays blocked or, with
// `esterni`, a mute of someone else stays.
EsitoRipristino Ripristina(Muto& muto, bool forza, bool esterni);

}  // namespace zittofono

#endif  // ZITTOFONO_MOTORE_RIPRISTINO_H_
