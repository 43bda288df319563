// Writing the stream to a (normally non-blocking) standard output.
#ifndef CAPTORIO_USCITA_STDOUT_NON_BLOCCANTE_H_
#define CAPTORIO_USCITA_STDOUT_NON_BLOCCANTE_H_

#include <atomic>
#include <cstddef>

#include "base/sistema.h"

namespace captorio {

// Writes all `length` bytes to `fd`. Returns 0 when everything was written
// (also for length 0); 1 when it gave up because *stop was set while the
// descriptor was full; -1 on a write error (EPIPE when the reader is gone,
// SIGPIPE being ignored) or a write that returned 0. While the descriptor is
// full it waits for writability at most 100 ms at a time, then re-checks
// `stop`. Without `stop` it waits as long as it takes.
[[nodiscard]] int ScriviDevurStdoutNonBloccante(const void* bytes, std::size_t length,
                                                const std::atomic<int>* stop,
                                                int fd = kStdout);

// True when the reader of `fd` is gone (the descriptor reports an error or a
// hang-up), without writing: while no audio flows there is nothing to write
// whose failure would tell. Never waits.
[[nodiscard]] bool LettoreAndato(int fd = kStdout);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_STDOUT_NON_BLOCCANTE_H_
