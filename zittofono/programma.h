// The whole program behind main: options, the choice of hardware layer, the
// journal store, the engine, and the four modes.
#ifndef ZITTOFONO_PROGRAMMA_H_
#define ZITTOFONO_PROGRAMMA_H_

#include <string>
#include <vector>

namespace zittofono {

// Runs zittofono on the command line `argomenti` (element 0 the program
// path) and returns the exit code; the normal mode never returns. Standard
// output must already be line-buffered.
int principale(const std::vector<std::string>& argomenti);

}  // namespace zittofono

#endif  // ZITTOFONO_PROGRAMMA_H_
