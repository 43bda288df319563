// The whole program behind main: options, the choice of hardware layer, the
// journal store, the engine, and the four modes.
#ifndef ZITTOFONO_PROCESSO_PROGRAMMA_H_
#define ZITTOFONO_PROCESSO_PROGRAMMA_H_

#include <string>
#include <vector>

namespace zittofono {

// Runs zittofono on the command line `argomenti` (without the program
// path) and returns the exit code; the normal mode never returns. Standard
// output must already be line-buffered.
int Principale(const std::vector<std::string>& argomenti);

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_PROGRAMMA_H_
