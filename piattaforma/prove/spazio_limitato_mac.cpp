// macOS accepts RLIMIT_AS but does not enforce it on mappings, so a limit
// would prove nothing: the tests that need one skip.
#include "spazio_limitato.h"

namespace piattaforma {

bool SpazioLimitabile() { return false; }

bool LimitaSpazioIndirizzi(std::size_t) { return false; }

}  // namespace piattaforma
