// The normal mode: the guard that runs until its parent is gone, its
// standard input closes or a termination signal arrives.
#ifndef ZITTOFONO_PROCESSO_GUARDIA_H_
#define ZITTOFONO_PROCESSO_GUARDIA_H_

#include "motore/muto.h"
#include "piattaforma/processi.h"

namespace zittofono {

// Adopts stale journals, runs one round, prints "avvio", then serves
// commands, ticks, signals and the parent watch on one serial queue. Never
// returns: every way out prints "uscita" and ends the process with 0.
// `processi` gives the parent to watch.
[[noreturn]] void EseguiGuardia(Muto& muto, piattaforma::Processi& processi);

// Writes one line and its newline on standard output.
void StampaSuStdout(const std::string& riga);

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_GUARDIA_H_
