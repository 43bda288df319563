#include "strumento.h"

namespace simmac {

// Filled in by the audio side.
std::vector<Verbo> VerbiAudio() { return {}; }

}  // namespace simmac
