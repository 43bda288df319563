/*
 * Wraps an Audio so that each override passes its call and a failure value to Chiama. For a null
 * inner Audio, Chiama returns that value without touching it; otherwise it hands both to
 * SenzaEccezioni. Stato fixes the failure value at kErrIllegalOperation for calls that return a
 * status. AudioProtetto allocates the wrapper without throwing. AudioSempreGuasto keeps, for the
 * program's whole lifetime, one wrapper around a null inner Audio.
 */
#include "condiviso/audio_protetto.h"

#include <new>
#include <utility>

#include "condiviso/senza_eccezioni.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Owns the inner Audio and adds no state of its own, so every result comes either from dentro_ or
// from a fixed failure value.
class AudioConProtezione final : public Audio {
 public:
  explicit AudioConProtezione(std::unique_ptr<Audio> dentro) : dentro_(std::move(dentro)) {}

  bool HasProperty(AudioObjectID object, const PropertyAddress& a) override {
    // HasProperty has no status, so a failure reads as "no such property".
    return Chiama(false, [&] { return dentro_->HasProperty(object, a); });
  }
  OSStatus GetPropertyDataSize(AudioObjectID object, const PropertyAddress& a,
                               std::uint32_t qs, const void* q, std::uint32_t* outSize) override {
    return Stato([&] { return dentro_->GetPropertyDataSize(object, a, qs, q, outSize); });
  }
  OSStatus GetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t qs,
                           const void* q, std::uint32_t* ioSize, void* data) override {
    return Stato([&] { return dentro_->GetPropertyData(object, a, qs, q, ioSize, data); });
  }
  OSStatus IsPropertySettable(AudioObjectID object, const PropertyAddress& a,
                              bool* outSettable) override {
    return Stato([&] { return dentro_->IsPropertySettable(object, a, outSettable); });
  }
  OSStatus SetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t qs,
                           const void* q, std::uint32_t size, const void* data) override {
    return Stato([&] { return dentro_->SetPropertyData(object, a, qs, q, size, data); });
  }
  OSStatus AddPropertyListener(AudioObjectID object, const PropertyAddress& a,
                               PropertyListener listener) override {
    // The listener is taken by value and moved on, so whatever happens inside, the caller no
    // longer holds it.
    return Stato([&] { return dentro_->AddPropertyListener(object, a, std::move(listener)); });
  }
  OSStatus CreateProcessTap(const TapDescription& d, AudioObjectID* outTap) override {
    return Stato([&] { return dentro_->CreateProcessTap(d, outTap); });
  }
  OSStatus DestroyProcessTap(AudioObjectID tap) override {
    return Stato([&] { return dentro_->DestroyProcessTap(tap); });
  }
  OSStatus CreateAggregateDevice(const nlohmann::json& d, AudioObjectID* outDevice) override {
    return Stato([&] { return dentro_->CreateAggregateDevice(d, outDevice); });
  }
  OSStatus DestroyAggregateDevice(AudioObjectID device) override {
    return Stato([&] { return dentro_->DestroyAggregateDevice(device); });
  }
  OSStatus CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void* clientData,
                          AudioDeviceIOProcID* outID) override {
    return Stato([&] { return dentro_->CreateIOProcID(device, proc, clientData, outID); });
  }
  OSStatus DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) override {
    return Stato([&] { return dentro_->DestroyIOProcID(device, id); });
  }
  OSStatus DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) override {
    return Stato([&] { return dentro_->DeviceStart(device, id); });
  }
  OSStatus DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) override {
    return Stato([&] { return dentro_->DeviceStop(device, id); });
  }
  OSStatus QueueNewOutput(const AudioStreamBasicDescription& format,
                          AudioQueueOutputCallback callback, void* userData,
                          AudioQueueRef* outQueue) override {
    return Stato([&] { return dentro_->QueueNewOutput(format, callback, userData, outQueue); });
  }
  OSStatus QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                               AudioQueueBuffer** outBuffer) override {
    return Stato([&] { return dentro_->QueueAllocateBuffer(queue, bytes, outBuffer); });
  }
  OSStatus QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) override {
    return Stato([&] { return dentro_->QueueEnqueueBuffer(queue, buffer); });
  }
  OSStatus QueueStart(AudioQueueRef queue) override {
    return Stato([&] { return dentro_->QueueStart(queue); });
  }
  OSStatus QueueStop(AudioQueueRef queue, bool immediate) override {
    return Stato([&] { return dentro_->QueueStop(queue, immediate); });
  }
  OSStatus QueueDispose(AudioQueueRef queue, bool immediate) override {
    return Stato([&] { return dentro_->QueueDispose(queue, immediate); });
  }
  std::optional<SystemVersion> GetSystemVersion() override {
    // An empty optional is the failure answer, indistinguishable from a system that reports no
    // version.
    return Chiama(std::optional<SystemVersion>(), [&] { return dentro_->GetSystemVersion(); });
  }
  std::string NewUUID() override {
    // An empty string is the failure answer, so callers must treat an empty UUID as a failed call.
    return Chiama(std::string(), [&] { return dentro_->NewUUID(); });
  }

 private:
  // fallita is returned both for a null inner Audio and for a call that fails inside
  // SenzaEccezioni. The null check comes first, so a null dentro_ is never dereferenced.
  template <typename T, typename F>
  T Chiama(T fallita, F&& chiamata) {
    if (!dentro_) return fallita;
    return SenzaEccezioni(std::move(fallita), std::forward<F>(chiamata));
  }
  template <typename F>
  OSStatus Stato(F&& chiamata) {
    return Chiama(kErrIllegalOperation, std::forward<F>(chiamata));
  }

  std::unique_ptr<Audio> dentro_;
};

}  // namespace

// new (std::nothrow) yields null instead of throwing when memory runs out, which keeps the
// function noexcept. In that case no wrapper exists and the inner Audio is not kept.
std::unique_ptr<Audio> AudioProtetto(std::unique_ptr<Audio> dentro) noexcept {
  AudioConProtezione* protetto = new (std::nothrow) AudioConProtezione(std::move(dentro));
  return std::unique_ptr<Audio>(protetto);
}

Audio& AudioSempreGuasto() noexcept {
  // Function-local static: built once on first use, even with concurrent first calls. Its inner
  // pointer is null, so building it allocates nothing for an Audio.
  static AudioConProtezione guasto(nullptr);
  return guasto;
}

}  // namespace simmac
