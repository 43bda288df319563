// macOS has no subreaper: an orphan always goes to launchd, so the tests that
// need one skip.
#include <cerrno>

#include "sottomietitore.h"

namespace piattaforma {

bool SottomietitoreDisponibile() { return false; }

bool ImpostaSottomietitore(bool) {
  errno = ENOTSUP;
  return false;
}

}  // namespace piattaforma
