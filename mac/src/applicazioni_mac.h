// The running applications with a bundle identifier, from the process
// table: current at every call, with no run loop needed.
#ifndef MAC_SRC_APPLICAZIONI_MAC_H_
#define MAC_SRC_APPLICAZIONI_MAC_H_

#include <cstdint>
#include <string>
#include <vector>

namespace mac {

// Replaces *pids with the process ids of the running applications whose
// bundle identifier is `bundleId` (this user's, lowest pid first). False
// (and *pids empty) when the process table could not be read or memory ran
// out. Callable from any thread, including one without a run loop or an
// autorelease pool of its own.
[[nodiscard]] bool PidApplicazioniConBundle(const std::string& bundleId,
                                            std::vector<std::int32_t>* pids) noexcept;

}  // namespace mac

#endif  // MAC_SRC_APPLICAZIONI_MAC_H_
