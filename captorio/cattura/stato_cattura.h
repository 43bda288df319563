// The capture's process-wide state: the one tap, aggregate device, ring and
// callback context of a run. The program keeps exactly one StatoCattura for
// its whole life (processo/main.cpp); tests make their own. The fields keep
// the names the rest of the capture code and its maintainers use for them.
//
// Written by the main thread while no capture runs, except gDeviceCambiato
// and gFrequenzaCambiata (set by listeners on a platform thread, swapped
// back by the stream control loop). The stop flag, gInterrupted, is the
// process's own, outside any capture: the signal handler sets it and the
// control loops of the commands poll it.
#ifndef CAPTORIO_CATTURA_STATO_CATTURA_H_
#define CAPTORIO_CATTURA_STATO_CATTURA_H_

#include <atomic>
#include <csignal>
#include <memory>
#include <string>

#include "cattura/io_proc.h"
#include "cattura/ring_buffer.h"
#include "piattaforma/audio.h"

namespace captorio {

// Set to 1 by HandleStop on SIGINT/SIGTERM; nothing else in the program
// writes it. Tests set it to stop a command.
extern std::atomic<int> gInterrupted;
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");

struct StatoCattura {
  StatoCattura() = default;
  StatoCattura(const StatoCattura&) = delete;
  StatoCattura& operator=(const StatoCattura&) = delete;

  piattaforma::AudioObjectID gTapID = 0;
  std::string gTapUUID;
  piattaforma::AudioStreamBasicDescription gFormato{};
  RingBuffer gRing;
  IOProcContext gCtx;
  piattaforma::AudioObjectID gAggregateID = 0;
  piattaforma::AudioDeviceIOProcID gIOProcID = 0;
  bool gAvviato = false;
  // The rate the frames arrive at: the aggregate's nominal rate, which
  // follows its clock device (the output it was built on), not the rate the
  // tap reports. Read at the first build; the header, the probe line and the
  // WAV file carry it, and a later aggregate must deliver the same.
  double gFrequenzaConsegna = 0;
  // The output device the aggregate was built on (its clock), and its
  // nominal rate then (0 when it could not be read).
  piattaforma::AudioObjectID gDeviceOrologio = 0;
  double gFrequenzaOrologio = 0;
  // Shared with the listener, which the platform may still call while the
  // process ends; the listener's copy keeps it alive.
  std::shared_ptr<std::atomic<int>> gDeviceCambiato = std::make_shared<std::atomic<int>>(0);
  // Set by the listeners on the nominal rate of the clock device and of the
  // aggregate, swapped back by the stream control loop; kept alive the same
  // way.
  std::shared_ptr<std::atomic<int>> gFrequenzaCambiata = std::make_shared<std::atomic<int>>(0);
};

// The signal handler: stores 1 into gInterrupted and nothing else.
void HandleStop(int signal);

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_STATO_CATTURA_H_
