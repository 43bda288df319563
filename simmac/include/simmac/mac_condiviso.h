// The shared simulated Mac: an Audio whose hardware is the "audio" member of
// the state folder's stato.json (see stato_condiviso.h), so that several
// processes (programs, tests, the macsim tool) see and change one Mac.
//
// - Reads re-read the state when the file changed. A folder without an
//   "audio" member, or with a malformed one, is a machine without macOS.
// - Writes (mutes, default devices, taps, aggregate devices, used-up faults)
//   go back to the file under its lock, so other processes see them.
// - Taps and aggregate devices are recorded with their owner's pid; those of
//   a dead owner are gone for everyone and are removed at the next write.
//   Private aggregate devices are seen only by their owner.
// - Started IO procs are called by a thread per device at its clock
//   device's nominal rate, in buffers of its IO size, carrying what plays.
// - Listeners are called on a watcher thread that polls the state (every
//   `intervalloSorveglianzaMs`), started by the first registration; they hear
//   changes made by any process, this one included.
// - Faults and call counts: faults come from the state; calls are not counted
//   (the in-memory Mac counts them).
#ifndef SIMMAC_MAC_CONDIVISO_H_
#define SIMMAC_MAC_CONDIVISO_H_

#include <cstdint>
#include <memory>
#include <string>

#include "piattaforma/audio.h"
#include "simmac/orologio_cicli.h"

namespace simmac {

struct OpzioniMacCondiviso {
  std::shared_ptr<OrologioCicli> orologio;  // null: the system's monotonic clock
  std::int32_t pid = 0;                // owner of created objects; 0: this process
  int intervalloSorveglianzaMs = 20;
};

// Never throws; null only when memory ran out before even a failing Mac
// could be made.
[[nodiscard]] std::unique_ptr<piattaforma::Audio> NuovoMacCondiviso(const std::string& cartella,
                                                       OpzioniMacCondiviso opzioni = {});

}  // namespace simmac

#endif  // SIMMAC_MAC_CONDIVISO_H_
