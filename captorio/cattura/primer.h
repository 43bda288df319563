// The second silence primer: a short burst of silence on the default output
// right after an aggregate anchored on it started, to wake a cold device
// clock. The host's renderer plays the first.
//
// Main thread; blocks it for about 400 ms of the environment's clock.
#ifndef CAPTORIO_CATTURA_PRIMER_H_
#define CAPTORIO_CATTURA_PRIMER_H_

#include "cattura/ambiente.h"

namespace captorio {

// Plays about 300 ms of silence on the default output; never fails (a
// missing queue is logged: the renderer's primer is relied on then).
void RiproduciPrimerSilenzio(Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_PRIMER_H_
