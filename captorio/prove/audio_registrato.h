// Test support: an Audio that forwards every call to another one and notes
// the name of each call in order, so a test can assert the order in which
// the capture acquires and releases platform objects. `primaDi` (optional)
// runs before each forwarded call, to look at the capture at that moment.
#ifndef CAPTORIO_PROVE_AUDIO_REGISTRATO_H_
#define CAPTORIO_PROVE_AUDIO_REGISTRATO_H_

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cattura/ambiente.h"
#include "piattaforma/audio.h"
#include "prove/test_mac.h"

namespace captorio::prove {

// Each override calls Nota before it forwards, so a call is recorded even when the real one fails.
// The recorded order is the order in which calls reached Nota, across all threads.
class AudioRegistrato final : public piattaforma::Audio {
 public:
  // Not owned: the wrapped Audio must outlive this one.
  explicit AudioRegistrato(piattaforma::Audio& vero) : vero_(vero) {}

  // Runs on whichever thread makes the call, before the name is recorded and before the real call,
  // so it sees the state just before that call. It is read without the lock, so it must be set
  // before the capture starts calling.
  std::function<void(const std::string&)> primaDi;

  // The calls so far whose names are among `nomi` (all of them when empty).
  std::vector<std::string> Chiamate(const std::vector<std::string>& nomi = {}) const {
    // The lock lets a test ask while capture threads are still making calls.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> scelte;
    for (const std::string& c : chiamate_) {
      // Order and duplicates are kept. Example: with calls [CreateProcessTap, GetPropertyData,
      // DestroyProcessTap] and `nomi` = kCicloDiVita, the result is [CreateProcessTap,
      // DestroyProcessTap].
      if (nomi.empty() || std::find(nomi.begin(), nomi.end(), c) != nomi.end()) {
        scelte.push_back(c);
      }
    }
    return scelte;
  }

  // The only query here that returns a bool instead of an OSStatus; it is noted all the same.
  bool HasProperty(piattaforma::AudioObjectID o, const piattaforma::PropertyAddress& a) override {
    Nota("HasProperty");
    return vero_.HasProperty(o, a);
  }
  piattaforma::OSStatus GetPropertyDataSize(piattaforma::AudioObjectID o,
                                            const piattaforma::PropertyAddress& a,
                                            std::uint32_t qs, const void* q,
                                            std::uint32_t* size) override {
    Nota("GetPropertyDataSize");
    return vero_.GetPropertyDataSize(o, a, qs, q, size);
  }
  piattaforma::OSStatus GetPropertyData(piattaforma::AudioObjectID o,
                                        const piattaforma::PropertyAddress& a, std::uint32_t qs,
                                        const void* q, std::uint32_t* size, void* d) override {
    Nota("GetPropertyData");
    return vero_.GetPropertyData(o, a, qs, q, size, d);
  }
  piattaforma::OSStatus IsPropertySettable(piattaforma::AudioObjectID o,
                                           const piattaforma::PropertyAddress& a,
                                           bool* settable) override {
    Nota("IsPropertySettable");
    return vero_.IsPropertySettable(o, a, settable);
  }
  piattaforma::OSStatus SetPropertyData(piattaforma::AudioObjectID o,
                                        const piattaforma::PropertyAddress& a, std::uint32_t qs,
                                        const void* q, std::uint32_t size,
                                        const void* d) override {
    Nota("SetPropertyData");
    return vero_.SetPropertyData(o, a, qs, q, size, d);
  }
  piattaforma::OSStatus AddPropertyListener(piattaforma::AudioObjectID o,
                                            const piattaforma::PropertyAddress& a,
                                            piattaforma::PropertyListener l) override {
    Nota("AddPropertyListener");
    // The listener is moved through, so the real Audio holds the one copy.
    return vero_.AddPropertyListener(o, a, std::move(l));
  }
  piattaforma::OSStatus CreateProcessTap(const piattaforma::TapDescription& d,
                                         piattaforma::AudioObjectID* tap) override {
    Nota("CreateProcessTap");
    return vero_.CreateProcessTap(d, tap);
  }
  piattaforma::OSStatus DestroyProcessTap(piattaforma::AudioObjectID tap) override {
    Nota("DestroyProcessTap");
    return vero_.DestroyProcessTap(tap);
  }
  piattaforma::OSStatus CreateAggregateDevice(const nlohmann::json& d,
                                              piattaforma::AudioObjectID* device) override {
    Nota("CreateAggregateDevice");
    return vero_.CreateAggregateDevice(d, device);
  }
  piattaforma::OSStatus DestroyAggregateDevice(piattaforma::AudioObjectID device) override {
    Nota("DestroyAggregateDevice");
    return vero_.DestroyAggregateDevice(device);
  }
  piattaforma::OSStatus CreateIOProcID(piattaforma::AudioObjectID device,
                                       piattaforma::AudioDeviceIOProc proc, void* dati,
                                       piattaforma::AudioDeviceIOProcID* id) override {
    Nota("CreateIOProcID");
    return vero_.CreateIOProcID(device, proc, dati, id);
  }
  piattaforma::OSStatus DestroyIOProcID(piattaforma::AudioObjectID device,
                                        piattaforma::AudioDeviceIOProcID id) override {
    Nota("DestroyIOProcID");
    return vero_.DestroyIOProcID(device, id);
  }
  piattaforma::OSStatus DeviceStart(piattaforma::AudioObjectID device,
                                    piattaforma::AudioDeviceIOProcID id) override {
    Nota("DeviceStart");
    return vero_.DeviceStart(device, id);
  }
  piattaforma::OSStatus DeviceStop(piattaforma::AudioObjectID device,
                                   piattaforma::AudioDeviceIOProcID id) override {
    Nota("DeviceStop");
    return vero_.DeviceStop(device, id);
  }
  piattaforma::OSStatus QueueNewOutput(const piattaforma::AudioStreamBasicDescription& f,
                                       piattaforma::AudioQueueOutputCallback c, void* dati,
                                       piattaforma::AudioQueueRef* coda) override {
    Nota("QueueNewOutput");
    return vero_.QueueNewOutput(f, c, dati, coda);
  }
  piattaforma::OSStatus QueueAllocateBuffer(piattaforma::AudioQueueRef coda, std::uint32_t byte,
                                            piattaforma::AudioQueueBuffer** buffer) override {
    Nota("QueueAllocateBuffer");
    return vero_.QueueAllocateBuffer(coda, byte, buffer);
  }
  piattaforma::OSStatus QueueEnqueueBuffer(piattaforma::AudioQueueRef coda,
                                           piattaforma::AudioQueueBuffer* buffer) override {
    Nota("QueueEnqueueBuffer");
    return vero_.QueueEnqueueBuffer(coda, buffer);
  }
  piattaforma::OSStatus QueueStart(piattaforma::AudioQueueRef coda) override {
    Nota("QueueStart");
    return vero_.QueueStart(coda);
  }
  piattaforma::OSStatus QueueStop(piattaforma::AudioQueueRef coda, bool subito) override {
    Nota("QueueStop");
    return vero_.QueueStop(coda, subito);
  }
  piattaforma::OSStatus QueueDispose(piattaforma::AudioQueueRef coda, bool subito) override {
    Nota("QueueDispose");
    return vero_.QueueDispose(coda, subito);
  }
  // Queries that are not part of kCicloDiVita are still noted, so an unfiltered Chiamate() shows
  // them.
  std::optional<piattaforma::SystemVersion> GetSystemVersion() override {
    Nota("GetSystemVersion");
    return vero_.GetSystemVersion();
  }
  std::string NewUUID() override {
    Nota("NewUUID");
    return vero_.NewUUID();
  }

 private:
  // The hook runs outside the lock, so it may call Chiamate() without deadlocking on the
  // non-recursive mutex.
  void Nota(const std::string& nome) {
    if (primaDi) primaDi(nome);
    std::lock_guard<std::mutex> lock(mutex_);
    chiamate_.push_back(nome);
  }

  piattaforma::Audio& vero_;
  mutable std::mutex mutex_;
  // Every noted name, in order; only appended to under mutex_.
  std::vector<std::string> chiamate_;
};

// The platform calls that acquire or release a capture's objects.
inline const std::vector<std::string> kCicloDiVita = {
    "CreateProcessTap", "DestroyProcessTap", "CreateAggregateDevice", "DestroyAggregateDevice",
    "CreateIOProcID",   "DestroyIOProcID",   "DeviceStart",           "DeviceStop"};

// The capture environment of MacDiProva with every platform call noted in
// order, and whether the ring was still allocated when the tap went.
struct MacRegistrato {
  // Declaration order is construction order. `m` is fully built first, so its ring and pipe exist
  // before `audio` and `ambiente` refer to them.
  MacDiProva m;
  AudioRegistrato audio{m.mac};
  // Built on `audio` rather than on m.mac, so every platform call the capture makes passes through
  // the recorder. By now m.scrittura holds the write end of the pipe.
  Ambiente ambiente{audio, m.sistema, m.processi, m.orologio, m.stato, m.scrittura, kPadre};
  // Empty until DestroyProcessTap is called. It is rewritten on each such call, so after several
  // taps it describes the last one.
  std::optional<bool> ringAllaDistruzioneDelTap;

  MacRegistrato() {
    audio.primaDi = [this](const std::string& chiamata) {
      if (chiamata == "DestroyProcessTap") {
        // Checked on the thread that destroys the tap, before the real destroy runs, so it tells
        // whether the ring's samples were still allocated at that moment.
        ringAllaDistruzioneDelTap = m.stato.gRing.samples != nullptr;
      }
    };
  }
  // Only the eight acquire and release calls, in the order they were made.
  std::vector<std::string> CicloDiVita() const { return audio.Chiamate(kCicloDiVita); }
};

}  // namespace captorio::prove

#endif  // CAPTORIO_PROVE_AUDIO_REGISTRATO_H_
