// The in-memory simulated Mac for unit tests: an Audio whose hardware is a
// StatoAudioMac the test builds and changes in code. It counts every call,
// fails the operations the state's faults name, records every tap, aggregate
// device, IO proc and queue created and destroyed, and runs IO procs only when
// the test asks (EseguiCicloIO), on the test's thread, so tests are
// deterministic. Listeners are called by ChiamaAscoltatori and Modifica (or,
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

class MacInMemoria final : public piattaforma::Audio {
 public:
  MacInMemoria();
  explicit MacInMemoria(StatoAudioMac stato);
  ~MacInMemoria() override;

  // The hardware; a test may change it between calls.
  StatoAudioMac& Stato();

  // Number of calls of an Audio method by name ("GetPropertyData", ...).
  int Chiamate(const std::string& operazione) const;
  int ChiamateTotali() const;
  void AzzeraChiamate();

  // Fails `operazione` (optionally only on one object / selector) with status.
  void Fallisci(const std::string& operazione, piattaforma::OSStatus status, int volte = -1,
            std::optional<piattaforma::AudioObjectID> object = std::nullopt,
            std::optional<std::uint32_t> selector = std::nullopt);

  // Lifecycle records.
  int TapCreati() const;
  int TapDistrutti() const;
  int AggregatiCreati() const;
  int AggregatiDistrutti() const;
  int IOProcCreati() const;
  int IOProcDistrutti() const;
  int CodeCreate() const;
  int CodeEliminate() const;
  int OggettiVivi() const;  // taps + aggregates + IO procs + queues still alive
  // The description of the last aggregate created (null if none).
  nlohmann::json DescrizioneUltimoAggregato() const;
  std::vector<piattaforma::TapDescription> DescrizioniTap() const;
  bool InEsecuzione(piattaforma::AudioObjectID device) const;  // some IO proc started on it

  // Calls every started IO proc once with `ingresso` (or, when null, with
  // `frames` frames of what is playing in the tap's format).
  void EseguiCicloIO(const piattaforma::AudioBufferList* ingresso);
  void EseguiCicloIO(std::uint32_t frames);

  // Runs every started device's cycles (of its clock's IO size, at its
  // clock's rate) for `secondi` seconds of its time.
  void EseguiCicliPer(double secondi);

  // Calls the listeners registered for (object, address).
  void ChiamaAscoltatori(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address);

  // Moves the Mac's clock (from 0) on by `ns`: what others do to input
  // mutes (the state's regoleMuto) happens as that time passes, and the
  // listeners of every property it changed are called. A change of use made
  // through Stato() counts from the call before.
  void AvanzaTempo(std::int64_t ns);
  // Changes the hardware as the world outside the program would, and calls
  // the listeners of what changed (as the shared Mac's watcher does).
  void Modifica(const std::function<void(StatoAudioMac&)>& cambio);
  // The behaviours of real Macs, through Modifica (see StatoAudioMac).
  void OrologioAggregato(bool acceso);
  void TapSegueDispositivo(bool acceso);
  void PermessoAudio(bool concesso);
  // Taps deliver zeros in [daNs, daNs + perNs) of the IO time (here a
  // device's own time: its frames so far at its clock's rate); nullopt
  // removes the fault.
  void Zeri(std::optional<SimZeri> finestra);
  void FlussiAggregatoReali(bool acceso);
  // A device's nominal rate changed in place (no default-output event).
  void CambiaFrequenza(piattaforma::AudioObjectID device, double hz);

  // Audio.
  bool HasProperty(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address) override;
  [[nodiscard]] piattaforma::OSStatus GetPropertyDataSize(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address,
                                             std::uint32_t qualifierSize, const void* qualifier,
                                             std::uint32_t* outSize) override;
  [[nodiscard]] piattaforma::OSStatus GetPropertyData(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address,
                                         std::uint32_t qualifierSize, const void* qualifier,
                                         std::uint32_t* ioSize, void* data) override;
  [[nodiscard]] piattaforma::OSStatus IsPropertySettable(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address,
                                            bool* outSettable) override;
  [[nodiscard]] piattaforma::OSStatus SetPropertyData(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address,
                                         std::uint32_t qualifierSize, const void* qualifier,
                                         std::uint32_t size, const void* data) override;
  [[nodiscard]] piattaforma::OSStatus AddPropertyListener(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address,
                                             piattaforma::PropertyListener listener) override;
  [[nodiscard]] piattaforma::OSStatus CreateProcessTap(const piattaforma::TapDescription& description, piattaforma::AudioObjectID* outTap) override;
  [[nodiscard]] piattaforma::OSStatus DestroyProcessTap(piattaforma::AudioObjectID tap) override;
  [[nodiscard]] piattaforma::OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                               piattaforma::AudioObjectID* outDevice) override;
  [[nodiscard]] piattaforma::OSStatus DestroyAggregateDevice(piattaforma::AudioObjectID device) override;
  [[nodiscard]] piattaforma::OSStatus CreateIOProcID(piattaforma::AudioObjectID device, piattaforma::AudioDeviceIOProc proc, void* clientData,
                                        piattaforma::AudioDeviceIOProcID* outID) override;
  [[nodiscard]] piattaforma::OSStatus DestroyIOProcID(piattaforma::AudioObjectID device, piattaforma::AudioDeviceIOProcID id) override;
  [[nodiscard]] piattaforma::OSStatus DeviceStart(piattaforma::AudioObjectID device, piattaforma::AudioDeviceIOProcID id) override;
  [[nodiscard]] piattaforma::OSStatus DeviceStop(piattaforma::AudioObjectID device, piattaforma::AudioDeviceIOProcID id) override;
  [[nodiscard]] piattaforma::OSStatus QueueNewOutput(const piattaforma::AudioStreamBasicDescription& format,
                                        piattaforma::AudioQueueOutputCallback callback, void* userData,
                                        piattaforma::AudioQueueRef* outQueue) override;
  [[nodiscard]] piattaforma::OSStatus QueueAllocateBuffer(piattaforma::AudioQueueRef queue, std::uint32_t bytes,
                                             piattaforma::AudioQueueBuffer** outBuffer) override;
  [[nodiscard]] piattaforma::OSStatus QueueEnqueueBuffer(piattaforma::AudioQueueRef queue, piattaforma::AudioQueueBuffer* buffer) override;
  [[nodiscard]] piattaforma::OSStatus QueueStart(piattaforma::AudioQueueRef queue) override;
  [[nodiscard]] piattaforma::OSStatus QueueStop(piattaforma::AudioQueueRef queue, bool immediate) override;
  [[nodiscard]] piattaforma::OSStatus QueueDispose(piattaforma::AudioQueueRef queue, bool immediate) override;
  std::optional<piattaforma::SystemVersion> GetSystemVersion() override;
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
[[nodiscard]] std::optional<StatoAudioMac> Scenario(const std::string& name);
std::vector<std::string> NomiScenari();

}  // namespace simmac

#endif  // SIMMAC_MAC_IN_MEMORIA_H_
