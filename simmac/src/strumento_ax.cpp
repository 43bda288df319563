#include "strumento.h"

namespace simmac {

// Filled in by the accessibility side.
std::vector<Verbo> VerbiAx() { return {}; }

}  // namespace simmac
