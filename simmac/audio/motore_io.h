// The IO threads of the shared simulated Mac: one thread per device with
// started IO procs, calling them once per IO cycle at the device's nominal
// rate with buffers of its IO size, paced from absolute time over a
// replaceable clock. What each cycle carries is asked of a source at every
// cycle, so a change of the state (what plays, the tap format, the rate) is
// followed while running.
//
// Frames of a tap are counted from the tap's creation across every device
// that reads it, so the counting signal runs on without a gap or a repeat
// when a program rebuilds its aggregate device.
//
// Thread-safe. Ferma guarantees that the proc is not running and will not be
// called again when it returns (called from inside the proc, the proc is not
// called again after it returns).
//
// Threads: the owner's threads call the public methods, each device has one
// IO thread (Esegui) that calls the source and the procs, and a proc may call
// Ferma on its own IO thread.
//
// Locks, taken in this order and never the other way round:
//   1. a device's mutexChiamate, held by its IO thread for the whole of a
//      cycle (the source excepted) while it calls the procs, and taken
//      empty by Ferma after a proc's removal to wait out a running cycle;
//   2. mutex_, over the device table, the procs' lists and the taps' frame
//      counts; held only for short steps, never while a proc or the source
//      runs, and released while Ferma waits for a cycle or joins a thread.
// The source runs with no lock held; the procs run with their own device's
// mutexChiamate held and mutex_ free, so a proc may call Ferma on itself
// (which, on its own thread, skips the wait).
#ifndef SIMMAC_AUDIO_MOTORE_IO_H_
#define SIMMAC_AUDIO_MOTORE_IO_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/ciclo_io.h"
#include "piattaforma/audio.h"
#include "simmac/orologio_cicli.h"
#include "simmac/stato_audio.h"

namespace simmac {

class GeneratoreAudio;

// Absent: the device is gone; its procs are not called, pacing goes on.
using FonteCiclo = std::function<std::optional<CicloIO>(piattaforma::AudioObjectID dispositivo)>;

class MotoreIO {
 public:
  MotoreIO(std::shared_ptr<OrologioCicli> orologio, FonteCiclo fonte);
  MotoreIO(const MotoreIO&) = delete;
  MotoreIO& operator=(const MotoreIO&) = delete;
  ~MotoreIO();  // stops every proc

  // False when the device's thread could not be started (or memory ran
  // out): nothing was added, the device runs as before. `filoNegato` makes
  // the system refuse the thread, for a fault injected from outside.
  // `uso`: the proc's input stream usage (see GeneratoreAudio::PerUso).
  [[nodiscard]] bool Avvia(piattaforma::AudioObjectID dispositivo,
                           piattaforma::AudioDeviceIOProcID id, piattaforma::AudioDeviceIOProc proc,
                           void* clientData, bool filoNegato = false,
                           std::vector<std::uint8_t> uso = {});
  // A running proc's new input stream usage, from its next cycle on.
  void ImpostaUso(piattaforma::AudioObjectID dispositivo, piattaforma::AudioDeviceIOProcID id,
                  std::vector<std::uint8_t> uso);
  void Ferma(piattaforma::AudioObjectID dispositivo, piattaforma::AudioDeviceIOProcID id);
  void FermaDispositivo(piattaforma::AudioObjectID dispositivo);
  bool InEsecuzione(piattaforma::AudioObjectID dispositivo) const;
  bool InEsecuzione(piattaforma::AudioObjectID dispositivo,
                    piattaforma::AudioDeviceIOProcID id) const;
  // The tap is gone: a new tap under the same id counts from 0.
  void DimenticaTap(piattaforma::AudioObjectID tap);

 private:
  struct Proc {
    piattaforma::AudioDeviceIOProc proc;
    void* clientData;
    std::vector<std::uint8_t> uso;
  };
  struct Dispositivo {
    std::thread filo;
    std::thread::id idFilo;
    std::mutex mutexChiamate;  // held while procs run
    std::map<piattaforma::AudioDeviceIOProcID, Proc> procs;
    bool ferma = false;
  };
  // The pacing of a device's thread: cycle k ends at
  // ScadenzaCiclo(inizioNs, frequenza, frames, k).
  struct Passo {
    double frequenza;
    std::uint32_t frames;
    std::int64_t inizioNs;
    std::uint64_t k = 0;
  };
  // What a cycle hands its procs besides the input.
  struct Uscita {
    std::vector<std::uint64_t> memoria;  // the output list and its samples
    std::uint64_t sampleTime = 0;
  };

  void Esegui(piattaforma::AudioObjectID dispositivo, Dispositivo* d);
  // One cycle, run without mutex_: asks the source and calls the procs.
  // Absent when the device is gone or the cycle was lost.
  std::optional<CicloIO> Ciclo(piattaforma::AudioObjectID dispositivo, Dispositivo* d,
                               std::uint32_t frames, std::int64_t scadenzaNs,
                               GeneratoreAudio& generatore, Uscita& uscita);
  // The procs to call this cycle, and the tap frame they start at (counted
  // for the next cycle), under mutex_.
  std::vector<Proc> PrendiProcs(Dispositivo* d, const std::optional<CicloIO>& ciclo,
                                std::uint32_t frames, std::uint64_t* primoFrame);
  static void ChiamaProcs(piattaforma::AudioObjectID dispositivo, const std::vector<Proc>& procs,
                          const CicloIO& ciclo, const piattaforma::AudioBufferList* ingresso,
                          std::uint32_t frames, std::int64_t scadenzaNs,
                          GeneratoreAudio& generatore, Uscita& uscita);
  // The next cycle's pacing, after the one that ended at scadenzaNs.
  void Ripassa(Passo& passo, std::int64_t scadenzaNs, bool inRitardo,
               const std::optional<CicloIO>& ciclo);
  void FermaConLock(std::unique_lock<std::mutex>& lock, piattaforma::AudioObjectID dispositivo,
                    const std::vector<piattaforma::AudioDeviceIOProcID>& ids);

  std::shared_ptr<OrologioCicli> orologio_;
  FonteCiclo fonte_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<piattaforma::AudioObjectID, std::unique_ptr<Dispositivo>> dispositivi_;
  std::vector<std::unique_ptr<Dispositivo>> fermati_;  // threads that stopped themselves
  std::map<piattaforma::AudioObjectID, std::uint64_t> frameTap_;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_MOTORE_IO_H_
