// The process frame of captorio: command dispatch, the platform version
// gate and signal handling.
//
// Commands: "stream" (also with no argument), "probe", "wav <sec> <file>".
// The version gate (macOS 14.2 or later) runs before the command is looked
// at. Standard output carries only data; diagnostics go to standard error.
#ifndef CAPTORIO_PROCESSO_FRAME_H_
#define CAPTORIO_PROCESSO_FRAME_H_

#include <string>
#include <vector>

#include "cattura/ambiente.h"

namespace captorio {

extern const char kTestoUso[];

// SIGINT and SIGTERM only set gInterrupted; SIGPIPE is ignored so that a
// write to a closed pipe fails instead of killing the process.
void InstallaGestoriSegnali();

// True when the system is macOS 14.2 or later.
[[nodiscard]] bool SistemaAbbastanzaRecente(piattaforma::Audio& audio);

// Runs the command in `argomenti` (the arguments after the program name);
// returns the exit code.
[[nodiscard]] int EseguiComando(const std::vector<std::string>& argomenti, Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_PROCESSO_FRAME_H_
