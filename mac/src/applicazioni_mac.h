// The running applications with a bundle identifier, from AppKit's
// running-application list. Plain C++ on the outside so that the
// accessibility side (a C++ file) can ask without Objective-C.
#ifndef MAC_SRC_APPLICAZIONI_MAC_H_
#define MAC_SRC_APPLICAZIONI_MAC_H_

#include <cstdint>
#include <string>
#include <vector>

namespace mac {

// Replaces *pids with the process ids of the running applications whose
// bundle identifier is `bundleId`, in the system's order; applications
// without a process are left out. False (and *pids empty) when memory ran
// out. Callable from any thread, including one without a run loop or an
// autorelease pool of its own.
[[nodiscard]] bool PidApplicazioniConBundle(const std::string& bundleId,
                                            std::vector<std::int32_t>* pids) noexcept;

}  // namespace mac

#endif  // MAC_SRC_APPLICAZIONI_MAC_H_
