// Where the engine's own diagnostics go: one complete line, without its
// newline, already prefixed "[zittofono] ". The default writes it to
// standard error; tests collect the lines instead.
#ifndef ZITTOFONO_DIARIO_AVVISO_H_
#define ZITTOFONO_DIARIO_AVVISO_H_

#include <functional>
#include <string>

namespace zittofono {

using Avviso = std::function<void(const std::string& riga)>;

// Writes the line and a newline to standard error, in one write.
void AvvisaSuStderr(const std::string& riga);

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_AVVISO_H_
