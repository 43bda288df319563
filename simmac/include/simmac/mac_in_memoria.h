// The in-memory simulated Mac for unit tests: an Audio whose hardware is a
// MacAudioState the test builds and changes in code. It counts every call,
// fails the operations the state's faults name, records every tap, aggregate
// device, IO proc and queue created and destroyed, and runs IO procs only when
// the test asks (RunIOCycle), on the test's thread, so tests are
// deterministic. Listeners are called by DeliverListeners and Modifica (or,
// for changes made through SetPropertyData, DeviceStart, DeviceStop and the
// destroy calls, from within that call after it finished its change, never
// while a lock is held).
#ifndef SIMMAC_MAC_IN_MEMORIA_H_
#define SIMMAC_MAC_IN_MEMORIA_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "piattaforma/audio.h"
#include "simmac/stato_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

class MacInMemoria final : public Audio {
 public:
  MacInMemoria();
  explicit MacInMemoria(MacAudioState state);
  ~MacInMemoria() override;

  // The hardware; a test may change it between calls.
  MacAudioState& Stato();

  // Number of calls of an Audio method by name ("GetPropertyData", ...).
  int Calls(const std::string& operation) const;
  int TotalCalls() const;
  void ResetCalls();

  // Fails `operation` (optionally only on one object / selector) with status.
  void Fail(const std::string& operation, OSStatus status, int times = -1,
            std::optional<AudioObjectID> object = std::nullopt,
            std::optional<std::uint32_t> selector = std::nullopt);

  // Lifecycle records.
  int TapsCreated() const;
  int TapsDestroyed() const;
  int AggregatesCreated() const;
  int AggregatesDestroyed() const;
  int IOProcsCreated() const;
  int IOProcsDestroyed() const;
  int QueuesCreated() const;
  int QueuesDisposed() const;
  int LiveObjects() const;  // taps + aggregates + IO procs + queues still alive
  // The description of the last aggregate created (null if none).
  nlohmann::json LastAggregateDescription() const;
  std::vector<TapDescription> TapDescriptions() const;
  bool IsRunning(AudioObjectID device) const;  // some IO proc started on it

  // Calls every started IO proc once with `input` (or, when null, with
  // `frames` frames of what is playing in the tap's format).
  void RunIOCycle(const AudioBufferList* input);
  void RunIOCycle(std::uint32_t frames);

  // Runs every started device's cycles (of its clock's IO size, at its
  // clock's rate) for `secondi` seconds of its time.
  void EseguiCicliPer(double secondi);

  // Calls the listeners registered for (object, address).
  void DeliverListeners(AudioObjectID object, const PropertyAddress& address);

  // Changes the hardware as the world outside the program would, and calls
  // the listeners of what changed (as the shared Mac's watcher does).
  void Modifica(const std::function<void(MacAudioState&)>& change);
  // The behaviours of real Macs, through Modifica (see MacAudioState).
  void OrologioAggregato(bool on);
  void TapSegueDispositivo(bool on);
  void PermessoAudio(bool granted);
  // Taps deliver zeros in [daNs, daNs + perNs) of the IO time (here a
  // device's own time: its frames so far at its clock's rate); nullopt
  // removes the fault.
  void Zeri(std::optional<SimZeros> window);
  void FlussiAggregatoReali(bool on);
  // A device's nominal rate changed in place (no default-output event).
  void CambiaFrequenza(AudioObjectID device, double hz);

  // Audio.
  bool HasProperty(AudioObjectID object, const PropertyAddress& address) override;
  [[nodiscard]] OSStatus GetPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                             std::uint32_t qualifierSize, const void* qualifier,
                                             std::uint32_t* outSize) override;
  [[nodiscard]] OSStatus GetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                         std::uint32_t qualifierSize, const void* qualifier,
                                         std::uint32_t* ioSize, void* data) override;
  [[nodiscard]] OSStatus IsPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                            bool* outSettable) override;
  [[nodiscard]] OSStatus SetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                         std::uint32_t qualifierSize, const void* qualifier,
                                         std::uint32_t size, const void* data) override;
  [[nodiscard]] OSStatus AddPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                             PropertyListener listener) override;
  [[nodiscard]] OSStatus CreateProcessTap(const TapDescription& description, AudioObjectID* outTap) override;
  [[nodiscard]] OSStatus DestroyProcessTap(AudioObjectID tap) override;
  [[nodiscard]] OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                               AudioObjectID* outDevice) override;
  [[nodiscard]] OSStatus DestroyAggregateDevice(AudioObjectID device) override;
  [[nodiscard]] OSStatus CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void* clientData,
                                        AudioDeviceIOProcID* outID) override;
  [[nodiscard]] OSStatus DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) override;
  [[nodiscard]] OSStatus DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) override;
  [[nodiscard]] OSStatus DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) override;
  [[nodiscard]] OSStatus QueueNewOutput(const AudioStreamBasicDescription& format,
                                        AudioQueueOutputCallback callback, void* userData,
                                        AudioQueueRef* outQueue) override;
  [[nodiscard]] OSStatus QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                             AudioQueueBuffer** outBuffer) override;
  [[nodiscard]] OSStatus QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) override;
  [[nodiscard]] OSStatus QueueStart(AudioQueueRef queue) override;
  [[nodiscard]] OSStatus QueueStop(AudioQueueRef queue, bool immediate) override;
  [[nodiscard]] OSStatus QueueDispose(AudioQueueRef queue, bool immediate) override;
  std::optional<SystemVersion> GetSystemVersion() override;
  std::string NewUUID() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ready-made Macs for tests and for the tool's scenarios:
//  "portatile": built-in microphone (element-0 mute) and built-in speakers,
//               default input and output.
//  "completo":  portatile plus headphones (output), a USB microphone with
//               per-channel mutes, AirPods (input without a settable mute,
//               output), a virtual meeting device "ZoomAudioDevice", and an
//               aggregate over the built-in microphone and the USB one.
//  "vuoto":     a Mac (version 14.4) without devices.
//  "vecchio":   portatile on macOS 13.6, without process objects.
// Ids: built-in microphone 41, speakers 42, headphones 43, USB microphone
// 44 (mutes on channels 1 and 2), AirPods 45, ZoomAudioDevice 46, aggregate
// 47; new objects get ids from 1000.
// Absent for an unknown name.
[[nodiscard]] std::optional<MacAudioState> Scenario(const std::string& name);
std::vector<std::string> ScenarioNames();

}  // namespace simmac

#endif  // SIMMAC_MAC_IN_MEMORIA_H_
