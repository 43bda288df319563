// The boundary between a program and the shared simulated Mac: an Audio that
// forwards every call to another and turns whatever it throws (a thread that
// cannot start, memory that runs out, a state file that cannot be parsed)
// into the status a Mac gives for a request it cannot serve,
// kErrIllegalOperation ('nope'), or into the empty answer of the calls that
// have no status (false, no version, an empty UUID). A null inner Audio (a Mac
// that could not even be set up) fails every call the same way.
#ifndef SIMMAC_SRC_AUDIO_PROTETTO_H_
#define SIMMAC_SRC_AUDIO_PROTETTO_H_

#include <memory>

#include "simmac/audio.h"

namespace simmac {

std::unique_ptr<Audio> AudioProtetto(std::unique_ptr<Audio> dentro);

}  // namespace simmac

#endif  // SIMMAC_SRC_AUDIO_PROTETTO_H_
