// The boundary between a program and the shared simulated Mac: an Audio that
// forwards every call to another and turns whatever it throws (a thread that
// cannot start, memory that runs out, a state file that cannot be parsed)
// into the status a Mac gives for a request it cannot serve,
// kErrIllegalOperation ('nope'), or into the empty answer of the calls that
// have no status (false, no version, an empty UUID). A null inner Audio (a Mac
// that could not even be set up) fails every call the same way.
#ifndef SIMMAC_CONDIVISO_AUDIO_PROTETTO_H_
#define SIMMAC_CONDIVISO_AUDIO_PROTETTO_H_

#include <memory>

#include "piattaforma/audio.h"

namespace simmac {

// Null only when not even the wrapper can be allocated.
std::unique_ptr<piattaforma::Audio> AudioProtetto(std::unique_ptr<piattaforma::Audio> dentro) noexcept;
// A Mac that fails every call, in static storage: what is left when memory
// ran out before any Mac could be set up.
piattaforma::Audio& AudioSempreGuasto() noexcept;

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_AUDIO_PROTETTO_H_
