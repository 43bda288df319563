#include "diario/avviso.h"

#include <unistd.h>

namespace zittofono {

void AvvisaSuStderr(const std::string& riga) {
  // One write so that lines from several sources never interleave.
  const std::string testo = riga + "\n";
  const char* p = testo.data();
  std::size_t resto = testo.size();
  while (resto > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, resto);
    if (n <= 0) return;  // nowhere to report a failing stderr
    p += n;
    resto -= static_cast<std::size_t>(n);
  }
}

}  // namespace zittofono
