/*
 * Holds the process's stop flag and the signal handler that raises it.
 */
#include "cattura/stato_cattura.h"

namespace captorio {

std::atomic<int> gInterrupted{0};

void HandleStop(int) { gInterrupted.store(1, std::memory_order_relaxed); }

}  // namespace captorio
