// The `probe` command: opens and closes the tap once, so that the system's
// audio-capture permission is settled ahead of time, and reports the tap's
// own format. Plays no primer and starts no consumer; what is captured in
// the 300 ms the aggregate runs is discarded.
#ifndef CAPTORIO_MODALITA_MODALITA_PROBE_H_
#define CAPTORIO_MODALITA_MODALITA_PROBE_H_

#include "cattura/ambiente.h"

namespace captorio {

// Prints {"probe":"ok","sampleRate":R,"channels":K} on the output descriptor
// when the aggregate could be built; returns the exit code.
[[nodiscard]] int ModalitaProbe(Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_MODALITA_MODALITA_PROBE_H_
