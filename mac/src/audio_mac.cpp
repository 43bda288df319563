// The audio interface on a real Mac: Core Audio's object model, listeners,
// aggregate devices and IO procs, with the taps (tap_mac.mm), the output
// queues (coda_uscita_mac.cpp) and the system version (versione_mac.mm)
// delegated. Values and bytes cross unchanged (valori_core_audio.h checks
// that they can); what differs from Core Audio's own shapes is adapted
// here: IO proc ids and time stamps, listeners as std::function, the
// aggregate description as JSON.
#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>
#include <mach/mach_time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "coda_uscita_mac.h"
#include "json_cf.h"
#include "piattaforma/audio.h"
#include "possesso_cf.h"
#include "tap_mac.h"
#include "valori_core_audio.h"
#include "versione_mac.h"

namespace {

namespace p = piattaforma;
using p::OSStatus;

::AudioObjectPropertyAddress Indirizzo(const p::PropertyAddress& a) noexcept {
  return {a.selector, a.scope, a.element};
}

// Host clock ticks to nanoseconds: ticks × numer / denom, computed as
// (ticks / denom) × numer + (ticks % denom) × numer / denom so that it is
// exact and cannot overflow whatever the ratio (1/1 on Intel, 125/3 on
// Apple silicon). denom 0 means the ratio is unknown.
struct BaseTempi {
  std::uint64_t numer = 0;
  std::uint64_t denom = 0;
};

std::uint64_t Nanosecondi(std::uint64_t tick, BaseTempi base) noexcept {
  return (tick / base.denom) * base.numer + (tick % base.denom) * base.numer / base.denom;
}

// Our time stamp from Apple's: the sample time, and the host time in
// nanoseconds; a field Core Audio marks as not valid stays 0.
p::AudioTimeStamp Tempo(const ::AudioTimeStamp& t, BaseTempi base) noexcept {
  p::AudioTimeStamp tempo;
  if ((t.mFlags & kAudioTimeStampSampleTimeValid) != 0) tempo.mSampleTime = t.mSampleTime;
  if ((t.mFlags & kAudioTimeStampHostTimeValid) != 0 && base.denom != 0) {
    tempo.mHostTime = Nanosecondi(t.mHostTime, base);
  }
  return tempo;
}

// What the IO trampoline needs; fixed from creation until DestroyIOProcID.
struct ContestoIO {
  p::AudioDeviceIOProc proc = nullptr;
  void* clientData = nullptr;
  BaseTempi base;
};

// Registered with Core Audio in place of our proc. Runs on the device's
// real-time IO thread: no allocation, no lock, no Objective-C; the buffer
// lists have our layout and pass by cast, the time stamps are converted on
// the stack.
OSStatus TrampolinoIO(::AudioObjectID device, const ::AudioTimeStamp* adesso,
                      const ::AudioBufferList* ingresso, const ::AudioTimeStamp* tempoIngresso,
                      ::AudioBufferList* uscita, const ::AudioTimeStamp* tempoUscita,
                      void* clientData) {
  const auto* contesto = static_cast<const ContestoIO*>(clientData);
  p::AudioTimeStamp nostroAdesso;
  p::AudioTimeStamp nostroIngresso;
  p::AudioTimeStamp nostraUscita;
  if (adesso != nullptr) nostroAdesso = Tempo(*adesso, contesto->base);
  if (tempoIngresso != nullptr) nostroIngresso = Tempo(*tempoIngresso, contesto->base);
  if (tempoUscita != nullptr) nostraUscita = Tempo(*tempoUscita, contesto->base);
  try {
    return contesto->proc(device, adesso != nullptr ? &nostroAdesso : nullptr,
                          reinterpret_cast<const p::AudioBufferList*>(ingresso),
                          tempoIngresso != nullptr ? &nostroIngresso : nullptr,
                          reinterpret_cast<p::AudioBufferList*>(uscita),
                          tempoUscita != nullptr ? &nostraUscita : nullptr, contesto->clientData);
  } catch (...) {
    // Core Audio's IO thread cannot take an exception.
    return kAudioHardwareUnspecifiedError;
  }
}

// Hands a change to a listener in our address type.
void Avvisa(const p::PropertyListener& ascoltatore, UInt32 quanti,
            const ::AudioObjectPropertyAddress* indirizzi) noexcept {
  try {
    std::vector<p::PropertyAddress> nostri;
    if (indirizzi != nullptr) {
      nostri.reserve(quanti);
      for (UInt32 i = 0; i < quanti; ++i) {
        nostri.push_back({indirizzi[i].mSelector, indirizzi[i].mScope, indirizzi[i].mElement});
      }
    }
    ascoltatore(static_cast<std::uint32_t>(nostri.size()), nostri.data());
  } catch (...) {
    // A listener has nobody to report to; the next change calls it again.
  }
}

class AudioMac final : public p::Audio {
 public:
  AudioMac() noexcept
      : ascolto_(dispatch_queue_create("com.zimbrano.devur.audio.ascolto", DISPATCH_QUEUE_SERIAL)) {
    // Once, before any IO proc can start: the IO thread only reads it.
    mach_timebase_info_data_t info{};
    if (mach_timebase_info(&info) == KERN_SUCCESS && info.denom != 0) {
      base_ = {info.numer, info.denom};
    }
  }

  // Audio object model: one to one onto Core Audio.
  bool HasProperty(p::AudioObjectID object, const p::PropertyAddress& address) noexcept override {
    const ::AudioObjectPropertyAddress a = Indirizzo(address);
    return AudioObjectHasProperty(object, &a) != 0;
  }

  OSStatus GetPropertyDataSize(p::AudioObjectID object, const p::PropertyAddress& address,
                               std::uint32_t qualifierSize, const void* qualifier,
                               std::uint32_t* outSize) noexcept override {
    if (outSize == nullptr) return kAudioHardwareIllegalOperationError;
    const ::AudioObjectPropertyAddress a = Indirizzo(address);
    return AudioObjectGetPropertyDataSize(object, &a, qualifierSize, qualifier, outSize);
  }

  // A string property arrives as a retained CFStringRef, which is our
  // StringRef: the bytes pass through and the caller releases it.
  OSStatus GetPropertyData(p::AudioObjectID object, const p::PropertyAddress& address,
                           std::uint32_t qualifierSize, const void* qualifier,
                           std::uint32_t* ioSize, void* data) noexcept override {
    if (ioSize == nullptr) return kAudioHardwareIllegalOperationError;
    const ::AudioObjectPropertyAddress a = Indirizzo(address);
    if (address.selector == p::sel::kIOProcStreamUsage) {
      // The caller names its proc in the data; Core Audio answers for its
      // own id, and the caller gets its number back.
      p::AudioDeviceIOProcID nostro = 0;
      if (!ConIdApple(object, *ioSize, data, &nostro)) return kAudioHardwareIllegalOperationError;
      const OSStatus stato =
          AudioObjectGetPropertyData(object, &a, qualifierSize, qualifier, ioSize, data);
      std::memcpy(data, &nostro, sizeof nostro);
      return stato;
    }
    return AudioObjectGetPropertyData(object, &a, qualifierSize, qualifier, ioSize, data);
  }

  OSStatus IsPropertySettable(p::AudioObjectID object, const p::PropertyAddress& address,
                              bool* outSettable) noexcept override {
    if (outSettable == nullptr) return kAudioHardwareIllegalOperationError;
    const ::AudioObjectPropertyAddress a = Indirizzo(address);
    Boolean impostabile = 0;
    const OSStatus stato = AudioObjectIsPropertySettable(object, &a, &impostabile);
    *outSettable = stato == kAudioHardwareNoError && impostabile != 0;
    return stato;
  }

  OSStatus SetPropertyData(p::AudioObjectID object, const p::PropertyAddress& address,
                           std::uint32_t qualifierSize, const void* qualifier, std::uint32_t size,
                           const void* data) noexcept override {
    const ::AudioObjectPropertyAddress a = Indirizzo(address);
    if (address.selector == p::sel::kIOProcStreamUsage) {
      std::vector<unsigned char> copia;
      try {
        copia.assign(static_cast<const unsigned char*>(data),
                     static_cast<const unsigned char*>(data) + (data != nullptr ? size : 0));
      } catch (...) {
        return kAudio_MemFullError;
      }
      p::AudioDeviceIOProcID nostro = 0;
      if (!ConIdApple(object, size, copia.data(), &nostro)) return kAudioHardwareIllegalOperationError;
      return AudioObjectSetPropertyData(object, &a, qualifierSize, qualifier, size, copia.data());
    }
    return AudioObjectSetPropertyData(object, &a, qualifierSize, qualifier, size, data);
  }

  // Listeners run on our one serial queue, never inside the call that
  // caused the change. The block keeps the listener alive through a
  // shared_ptr, whose copy (when Core Audio copies the block) cannot throw.
  OSStatus AddPropertyListener(p::AudioObjectID object, const p::PropertyAddress& address,
                               p::PropertyListener listener) noexcept override {
    if (!listener) return kAudioHardwareIllegalOperationError;
    if (ascolto_ == nullptr) return kAudioHardwareUnspecifiedError;
    try {
      const std::shared_ptr<const p::PropertyListener> ascoltatore =
          std::make_shared<const p::PropertyListener>(std::move(listener));
      const ::AudioObjectPropertyAddress a = Indirizzo(address);
      return AudioObjectAddPropertyListenerBlock(
          object, &a, ascolto_,
          ^(UInt32 quanti, const ::AudioObjectPropertyAddress* indirizzi) {
            Avvisa(*ascoltatore, quanti, indirizzi);
          });
    } catch (const std::bad_alloc&) {
      return kAudio_MemFullError;
    } catch (...) {
      return kAudioHardwareUnspecifiedError;
    }
  }

  // Process taps.
  OSStatus CreateProcessTap(const p::TapDescription& description,
                            p::AudioObjectID* outTap) noexcept override {
    return mac::CreaTapDiProcessi(description, outTap);
  }

  OSStatus DestroyProcessTap(p::AudioObjectID tap) noexcept override {
    return mac::DistruggiTapDiProcessi(tap);
  }

  // Aggregate devices: the JSON description becomes the CFDictionary Core
  // Audio reads (its keys are Core Audio's own: "name", "uid", "master",
  // "subdevices", "taps", ...).
  OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                 p::AudioObjectID* outDevice) noexcept override {
    if (outDevice == nullptr) return kAudioHardwareIllegalOperationError;
    if (!description.is_object()) return kAudio_ParamError;
    try {
      mac::PossessoCF<CFTypeRef> dizionario;
      const OSStatus convertito = mac::DescrizioneAggregatoCF(description, &dizionario);
      if (convertito != noErr) return convertito;
      ::AudioObjectID creato = kAudioObjectUnknown;
      const OSStatus stato = AudioHardwareCreateAggregateDevice(
          static_cast<CFDictionaryRef>(dizionario.get()), &creato);
      if (stato == kAudioHardwareNoError) *outDevice = creato;
      return stato;
    } catch (const std::bad_alloc&) {
      return kAudio_MemFullError;
    } catch (...) {
      return kAudioHardwareUnspecifiedError;
    }
  }

  OSStatus DestroyAggregateDevice(p::AudioObjectID device) noexcept override {
    return AudioHardwareDestroyAggregateDevice(device);
  }

  // IO procs. Core Audio's id is a function pointer; ours is a number that
  // names a registration holding Apple's id and the trampoline's context.
  OSStatus CreateIOProcID(p::AudioObjectID device, p::AudioDeviceIOProc proc, void* clientData,
                          p::AudioDeviceIOProcID* outID) noexcept override {
    if (proc == nullptr || outID == nullptr) return kAudioHardwareIllegalOperationError;
    std::unique_ptr<ContestoIO> contesto(new (std::nothrow) ContestoIO{proc, clientData, base_});
    if (!contesto) return kAudio_MemFullError;
    std::lock_guard<std::mutex> lock(mutexIO_);
    const p::AudioDeviceIOProcID id = prossimoIO_;
    // Room first, so that nothing can fail once Core Audio holds the proc.
    RegistrazioneIO* r = nullptr;
    try {
      r = &procIO_.emplace(id, RegistrazioneIO{device, nullptr, std::move(contesto)}).first->second;
    } catch (...) {
      return kAudio_MemFullError;
    }
    const OSStatus stato =
        AudioDeviceCreateIOProcID(device, TrampolinoIO, r->contesto.get(), &r->idApple);
    if (stato != kAudioHardwareNoError || r->idApple == nullptr) {
      procIO_.erase(id);
      return stato != kAudioHardwareNoError ? stato : kAudioHardwareUnspecifiedError;
    }
    ++prossimoIO_;
    *outID = id;
    return kAudioHardwareNoError;
  }

  OSStatus DestroyIOProcID(p::AudioObjectID device, p::AudioDeviceIOProcID id) noexcept override {
    std::lock_guard<std::mutex> lock(mutexIO_);
    const auto trovata = procIO_.find(id);
    if (trovata == procIO_.end() || trovata->second.device != device) {
      return kAudioHardwareIllegalOperationError;
    }
    // The context is freed below: make sure the proc is out of its cycle
    // first. Called from outside the IO thread, a stop returns only once
    // the proc is no longer running; on a stopped proc it does nothing.
    (void)AudioDeviceStop(device, trovata->second.idApple);
    const OSStatus stato = AudioDeviceDestroyIOProcID(device, trovata->second.idApple);
    // On failure Core Audio may still hold the proc: its context stays.
    if (stato == kAudioHardwareNoError) procIO_.erase(trovata);
    return stato;
  }

  // Id 0 starts or stops the device's hardware without a proc, as a null
  // proc id does for Core Audio.
  OSStatus DeviceStart(p::AudioObjectID device, p::AudioDeviceIOProcID id) noexcept override {
    ::AudioDeviceIOProcID idApple = nullptr;
    if (id != 0 && !IdApple(device, id, &idApple)) return kAudioHardwareIllegalOperationError;
    return AudioDeviceStart(device, idApple);
  }

  OSStatus DeviceStop(p::AudioObjectID device, p::AudioDeviceIOProcID id) noexcept override {
    ::AudioDeviceIOProcID idApple = nullptr;
    if (id != 0 && !IdApple(device, id, &idApple)) return kAudioHardwareIllegalOperationError;
    return AudioDeviceStop(device, idApple);
  }

  // Output audio queue.
  OSStatus QueueNewOutput(const p::AudioStreamBasicDescription& format,
                          p::AudioQueueOutputCallback callback, void* userData,
                          p::AudioQueueRef* outQueue) noexcept override {
    return code_.Nuova(format, callback, userData, outQueue);
  }

  OSStatus QueueAllocateBuffer(p::AudioQueueRef queue, std::uint32_t bytes,
                               p::AudioQueueBuffer** outBuffer) noexcept override {
    return code_.AllocaBuffer(queue, bytes, outBuffer);
  }

  OSStatus QueueEnqueueBuffer(p::AudioQueueRef queue, p::AudioQueueBuffer* buffer) noexcept override {
    return code_.Accoda(queue, buffer);
  }

  OSStatus QueueStart(p::AudioQueueRef queue) noexcept override { return code_.Avvia(queue); }

  OSStatus QueueStop(p::AudioQueueRef queue, bool immediate) noexcept override {
    return code_.Ferma(queue, immediate);
  }

  OSStatus QueueDispose(p::AudioQueueRef queue, bool immediate) noexcept override {
    return code_.Elimina(queue, immediate);
  }

  // A Mac always knows its version.
  std::optional<p::SystemVersion> GetSystemVersion() noexcept override {
    return mac::VersioneSistema();
  }

  // Empty only if Core Foundation could not allocate.
  std::string NewUUID() noexcept override {
    mac::PossessoCF<CFUUIDRef> uuid(CFUUIDCreate(kCFAllocatorDefault));
    if (!uuid) return {};
    mac::PossessoCF<CFStringRef> testo(CFUUIDCreateString(kCFAllocatorDefault, uuid.get()));
    if (!testo) return {};
    std::string risultato = p::StringValue(reinterpret_cast<p::StringRef>(testo.get()));
    // CFUUID already writes upper-case hex digits; made certain, since
    // callers compare UUID texts.
    for (char& c : risultato) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return risultato;
  }

 private:
  struct RegistrazioneIO {
    p::AudioObjectID device = kAudioObjectUnknown;
    ::AudioDeviceIOProcID idApple = nullptr;
    std::unique_ptr<ContestoIO> contesto;
  };

  // A stream usage names an IO proc by its id, which for Core Audio is its
  // own pointer, not our number: puts Apple's id in place of ours in the
  // usage's bytes (and gives ours back). False when the bytes are too few
  // to hold a usage or our id names no proc of that device.
  [[nodiscard]] bool ConIdApple(p::AudioObjectID device, std::uint32_t size, void* uso,
                                p::AudioDeviceIOProcID* nostro) noexcept {
    if (uso == nullptr || size < offsetof(p::AudioHardwareIOProcStreamUsage, mStreamIsOn)) {
      return false;
    }
    std::memcpy(nostro, uso, sizeof *nostro);
    ::AudioDeviceIOProcID idApple = nullptr;
    if (!IdApple(device, *nostro, &idApple)) return false;
    void* puntatore = reinterpret_cast<void*>(idApple);
    std::memcpy(uso, &puntatore, sizeof puntatore);
    return true;
  }

  // Apple's id for our id on that device; false when there is none.
  [[nodiscard]] bool IdApple(p::AudioObjectID device, p::AudioDeviceIOProcID id,
                             ::AudioDeviceIOProcID* idApple) noexcept {
    std::lock_guard<std::mutex> lock(mutexIO_);
    const auto trovata = procIO_.find(id);
    if (trovata == procIO_.end() || trovata->second.device != device) return false;
    *idApple = trovata->second.idApple;
    return true;
  }

  dispatch_queue_t ascolto_;  // serial, never released: listeners live as long as the process
  BaseTempi base_;

  // Creating and destroying hold this lock across Core Audio's call, so
  // that a registration and Core Audio's proc come and go together;
  // starting and stopping only look up Apple's id under it. Core Audio may
  // wait for the IO thread while it is held, which cannot deadlock: the IO
  // thread never takes it (an IO proc calls none of these methods, which
  // are not real-time safe).
  std::mutex mutexIO_;
  std::map<p::AudioDeviceIOProcID, RegistrazioneIO> procIO_;
  p::AudioDeviceIOProcID prossimoIO_ = 1;

  mac::CodeUscita code_;
};

}  // namespace

namespace piattaforma {

Audio& SystemAudio() {
  // Built in static storage (nothing to allocate, nothing to throw) and
  // never destroyed: IO procs and listeners may run until the process ends.
  alignas(AudioMac) static unsigned char spazio[sizeof(AudioMac)];
  static AudioMac* const audio = new (spazio) AudioMac();
  return *audio;
}

}  // namespace piattaforma
