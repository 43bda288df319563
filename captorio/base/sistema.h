// The process-level platform captorio leans on besides audio, the clock and
// the process questions (piattaforma::Processi): starting named threads and
// putting a descriptor into non-blocking mode. The real one calls the
// operating system; tests inject a fake that refuses threads on demand. Sleeping goes
// through piattaforma::Orologio, which tests replace so that no control loop
// really sleeps.
//
// Thread safety: the real implementation may be used from any thread.
#ifndef CAPTORIO_BASE_SISTEMA_H_
#define CAPTORIO_BASE_SISTEMA_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "piattaforma/orologio.h"

namespace captorio {

// Where the data goes: standard output.
inline constexpr int kStdout = 1;

// The names of the threads captorio starts, so that a per-thread listing
// (top -H, /proc/<pid>/task, Instruments) tells its own cost apart from the
// audio system's threads in the process.
inline constexpr const char* kFiloConsumatoreStream = "consumatore";
inline constexpr const char* kFiloConsumatoreWav = "consumatore-wav";

// A started thread. Destroying a Filo neither joins nor detaches it: the
// owner must call exactly one of the two.
class Filo {
 public:
  Filo() = default;
  Filo(const Filo&) = delete;
  Filo& operator=(const Filo&) = delete;
  virtual ~Filo() = default;
  virtual void Join() = 0;
  virtual void Detach() = 0;
};

class Sistema {
 public:
  Sistema() = default;
  Sistema(const Sistema&) = delete;
  Sistema& operator=(const Sistema&) = delete;
  virtual ~Sistema() = default;

  // Starts `corpo` on a thread named `nome` (at most 15 characters, so that
  // Linux keeps it whole); nullptr when the thread could not be started.
  [[nodiscard]] virtual std::unique_ptr<Filo> AvviaFilo(const std::string& nome,
                                                        std::function<void()> corpo) = 0;
  // Adds O_NONBLOCK to the descriptor's status flags; 0 or the errno.
  [[nodiscard]] virtual int ImpostaNonBloccante(int fd) = 0;
};

// The operating system.
Sistema& SistemaReale();

// The loops state their pauses as durations; the clock counts nanoseconds.
inline void Dormi(piattaforma::Orologio& orologio, std::chrono::nanoseconds durata) {
  orologio.DormiNs(durata.count());
}

}  // namespace captorio

#endif  // CAPTORIO_BASE_SISTEMA_H_
