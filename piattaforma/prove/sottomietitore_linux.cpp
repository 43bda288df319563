// Linux: the child subreaper attribute of prctl.
#include <sys/prctl.h>

#include "sottomietitore.h"

namespace piattaforma {

bool SottomietitoreDisponibile() { return true; }

bool ImpostaSottomietitore(bool attivo) {
  return ::prctl(PR_SET_CHILD_SUBREAPER, attivo ? 1 : 0) == 0;
}

}  // namespace piattaforma
