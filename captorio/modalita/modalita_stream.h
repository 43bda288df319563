// The `stream` command: the production mode. Writes the header, then streams
// the captured audio on the output descriptor until standard output closes,
// the parent dies, a SIGINT/SIGTERM arrives or the default output changes to
// a format the header cannot describe. Returns the exit code.
//
// Threads: the calling (main) thread builds everything, runs the 50 ms
// control loop and tears down; one consumer thread drains the ring.
#ifndef CAPTORIO_MODALITA_MODALITA_STREAM_H_
#define CAPTORIO_MODALITA_MODALITA_STREAM_H_

#include <chrono>

#include "cattura/ambiente.h"

namespace captorio {

inline constexpr std::chrono::milliseconds kTickControllo{50};
inline constexpr int kTickPerRapporto = 100;
inline constexpr int kSecondiPerRapporto =
    static_cast<int>(kTickPerRapporto * kTickControllo.count() / 1000);  // 5
inline constexpr std::chrono::milliseconds kPassoAttesaConsumatore{100};
inline constexpr int kPassiAttesaConsumatore = 20;  // 2 s

[[nodiscard]] int ModalitaStream(Ambiente& a);

}  // namespace captorio

#endif  // CAPTORIO_MODALITA_MODALITA_STREAM_H_
