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
// Thread-safe. Stop guarantees that the proc is not running and will not be
// called again when it returns (called from inside the proc, the proc is not
// called again after it returns).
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

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

// Absent: the device is gone; its procs are not called, pacing goes on.
using FonteCiclo = std::function<std::optional<CicloIO>(AudioObjectID device)>;

class MotoreIO {
 public:
  MotoreIO(std::shared_ptr<OrologioCicli> clock, FonteCiclo source);
  MotoreIO(const MotoreIO&) = delete;
  MotoreIO& operator=(const MotoreIO&) = delete;
  ~MotoreIO();  // stops every proc

  // False when the device's thread could not be started (or memory ran
  // out): nothing was added, the device runs as before. `filoNegato` makes
  // the system refuse the thread, for a fault injected from outside.
  // `usage`: the proc's input stream usage (see GeneratoreAudio::ForUsage).
  [[nodiscard]] bool Start(AudioObjectID device, AudioDeviceIOProcID id, AudioDeviceIOProc proc,
                           void* clientData, bool filoNegato = false,
                           std::vector<std::uint8_t> usage = {});
  // A running proc's new input stream usage, from its next cycle on.
  void SetUsage(AudioObjectID device, AudioDeviceIOProcID id, std::vector<std::uint8_t> usage);
  void Stop(AudioObjectID device, AudioDeviceIOProcID id);
  void StopDevice(AudioObjectID device);
  bool Running(AudioObjectID device) const;
  bool Running(AudioObjectID device, AudioDeviceIOProcID id) const;
  // The tap is gone: a new tap under the same id counts from 0.
  void ForgetTap(AudioObjectID tap);

 private:
  struct Proc {
    AudioDeviceIOProc proc;
    void* clientData;
    std::vector<std::uint8_t> usage;
  };
  struct Device {
    std::thread thread;
    std::thread::id threadId;
    std::mutex callMutex;  // held while procs run
    std::map<AudioDeviceIOProcID, Proc> procs;
    bool stop = false;
  };
  void Run(AudioObjectID device, Device* d);
  void StopLocked(std::unique_lock<std::mutex>& lock, AudioObjectID device,
                  const std::vector<AudioDeviceIOProcID>& ids);

  std::shared_ptr<OrologioCicli> clock_;
  FonteCiclo source_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<AudioObjectID, std::unique_ptr<Device>> devices_;
  std::vector<std::unique_ptr<Device>> stopped_;  // threads that stopped themselves
  std::map<AudioObjectID, std::uint64_t> tapFrames_;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_MOTORE_IO_H_
