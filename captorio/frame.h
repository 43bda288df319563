// The process frame of captorio: command dispatch, the platform version
// gate, signal handling and the `probe` command.
//
// Commands: "stream" (also with no argument), "probe", "wav <sec> <file>".
// The version gate (macOS 14.2 or later) runs before the command is looked
// at. Standard output carries only data; diagnostics go to standard error.
#ifndef CAPTORIO_FRAME_H_
#define CAPTORIO_FRAME_H_

#include <string>
#include <vector>

#include "ambiente.h"

namespace captorio {

extern const char kTestoUso[];

// SIGINT and SIGTERM only set gInterrupted; SIGPIPE is ignored so that a
// write to a closed pipe fails instead of killing the process.
void InstallaGestoriSegnali();

// True when the system is macOS 14.2 or later.
bool SistemaAbbastanzaRecente(piattaforma::Audio& audio);

// Opens and closes the tap once (settling the capture permission ahead of
// time) and prints the tap's format on the output descriptor.
[[nodiscard]] int ModalitaProbe(Ambiente& a);

// Runs the command in `argomenti` (the arguments after the program name);
// returns the exit code.
[[nodiscard]] int Esegui(const std::vector<std::string>& argomenti, Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_FRAME_H_
