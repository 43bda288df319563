// The `probe` command: opens the tap and runs IO on an aggregate that holds
// it, as the stream does (with the silence primer, so the IO really starts:
// the system asks for the audio-capture permission the first time it does),
// then closes everything, so the question is settled ahead of time. Reports
// the rate the frames come at and the tap's own channel count. Starts no
// consumer; what is captured while the aggregate runs is discarded.
#ifndef CAPTORIO_MODALITA_MODALITA_PROBE_H_
#define CAPTORIO_MODALITA_MODALITA_PROBE_H_

#include "cattura/ambiente.h"

namespace captorio {

// Prints {"probe":"ok","sampleRate":R,"channels":K} on the output descriptor
// when the aggregate could be built; returns the exit code.
[[nodiscard]] int ModalitaProbe(Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_MODALITA_MODALITA_PROBE_H_
