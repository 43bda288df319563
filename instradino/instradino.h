// instradino's whole run, apart from the process: it takes the command line
// (without the program name), the audio system and the two output streams,
// writes its results and errors there, and returns the exit code (esiti.h).
//
//   list   one line per output device: id, tab, name, and for the default
//          output a further tab and "*".
//   set    makes the first device whose name contains the fragment
//          (case-insensitively) the default output and prints
//          "uscita → <name>".
#ifndef INSTRADINO_INSTRADINO_H_
#define INSTRADINO_INSTRADINO_H_

#include <ostream>
#include <string>
#include <vector>

#include "piattaforma/audio.h"

namespace instradino {

[[nodiscard]] int Esegui(const std::vector<std::string>& argomenti, piattaforma::Audio& audio,
                         std::ostream& out, std::ostream& err);

}  // namespace instradino

#endif  // INSTRADINO_INSTRADINO_H_
