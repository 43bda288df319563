// Test support: a property address written the short way the tests read it,
// A(selector) for the global main element, A(selector, scope[, element])
// otherwise.
#ifndef SIMMAC_PROVE_INDIRIZZO_H_
#define SIMMAC_PROVE_INDIRIZZO_H_

#include <cstdint>

#include "piattaforma/audio.h"

namespace simmac::prove {

inline piattaforma::PropertyAddress A(std::uint32_t selector,
                                      std::uint32_t scope = piattaforma::kScopeGlobal,
                                      std::uint32_t element = piattaforma::kElementMain) {
  return {selector, scope, element};
}

}  // namespace simmac::prove

#endif  // SIMMAC_PROVE_INDIRIZZO_H_
