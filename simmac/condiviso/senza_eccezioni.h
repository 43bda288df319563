// What the wrappers between a program and the shared simulated Mac do with
// each call: whatever the simulator throws (a thread that cannot start,
// memory that runs out, a state file that cannot be parsed) becomes the
// failed answer the caller gave, so nothing escapes into a program.
#ifndef SIMMAC_CONDIVISO_SENZA_ECCEZIONI_H_
#define SIMMAC_CONDIVISO_SENZA_ECCEZIONI_H_

#include <utility>

namespace simmac {

template <typename T, typename F>
T SenzaEccezioni(T fallita, F&& chiamata) {
  try {
    return std::forward<F>(chiamata)();
  } catch (...) {
    return fallita;
  }
}

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_SENZA_ECCEZIONI_H_
