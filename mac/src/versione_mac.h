// The running macOS version, from Foundation. Plain C++ on the outside so
// that the audio side (a C++ file) can ask without Objective-C.
#ifndef MAC_SRC_VERSIONE_MAC_H_
#define MAC_SRC_VERSIONE_MAC_H_

#include "piattaforma/audio.h"

namespace mac {

// The system's major, minor and patch numbers (e.g. 14, 2, 1). Callable
// from any thread.
[[nodiscard]] piattaforma::SystemVersion VersioneSistema() noexcept;

}  // namespace mac

#endif  // MAC_SRC_VERSIONE_MAC_H_
