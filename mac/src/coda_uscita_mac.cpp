// Output audio queues over AudioToolbox. Our AudioQueueRef is Apple's queue
// pointer as a number; our AudioQueueBuffer is the head of Apple's (same
// first three fields at the same offsets), so buffers pass by cast.
#include "coda_uscita_mac.h"

#include <AudioToolbox/AudioToolbox.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace mac {
namespace {

using piattaforma::OSStatus;

// Apple's buffer starts with ours: capacity, data, used byte size.
static_assert(offsetof(::AudioQueueBuffer, mAudioDataBytesCapacity) ==
              offsetof(piattaforma::AudioQueueBuffer, mAudioDataBytesCapacity));
static_assert(offsetof(::AudioQueueBuffer, mAudioData) ==
              offsetof(piattaforma::AudioQueueBuffer, mAudioData));
static_assert(offsetof(::AudioQueueBuffer, mAudioDataByteSize) ==
              offsetof(piattaforma::AudioQueueBuffer, mAudioDataByteSize));
static_assert(sizeof(::AudioQueueBuffer) >= sizeof(piattaforma::AudioQueueBuffer));
static_assert(std::is_same_v<decltype(::AudioQueueBuffer::mAudioDataByteSize),
                             decltype(piattaforma::AudioQueueBuffer::mAudioDataByteSize)>);
static_assert(sizeof(::AudioStreamBasicDescription) == 40);
static_assert(sizeof(::AudioQueueRef) <= sizeof(piattaforma::AudioQueueRef));
// The unsupported-format status of our interface is AudioToolbox's.
static_assert(piattaforma::kErrUnsupportedFormat == kAudioFormatUnsupportedDataFormatError);

::AudioQueueRef DiApple(piattaforma::AudioQueueRef coda) {
  return reinterpret_cast<::AudioQueueRef>(static_cast<std::uintptr_t>(coda));
}

piattaforma::AudioQueueRef Nostra(::AudioQueueRef coda) {
  return static_cast<piattaforma::AudioQueueRef>(reinterpret_cast<std::uintptr_t>(coda));
}

// Runs on the queue's own thread each time it is done with a buffer.
void Trampolino(void* userData, ::AudioQueueRef coda, ::AudioQueueBufferRef buffer) {
  const auto* contesto = static_cast<const CodeUscita::Contesto*>(userData);
  try {
    contesto->callback(contesto->userData, Nostra(coda),
                       reinterpret_cast<piattaforma::AudioQueueBuffer*>(buffer));
  } catch (...) {
    // AudioToolbox's thread cannot take an exception; the buffer simply
    // stays unrefilled.
  }
}

}  // namespace

bool CodeUscita::Conosciuta(piattaforma::AudioQueueRef coda) {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_.find(coda) != code_.end();
}

OSStatus CodeUscita::Nuova(const piattaforma::AudioStreamBasicDescription& formato,
                           piattaforma::AudioQueueOutputCallback callback, void* userData,
                           piattaforma::AudioQueueRef* coda) noexcept {
  if (callback == nullptr || coda == nullptr) return kAudio_ParamError;
  ::AudioStreamBasicDescription f{};
  f.mSampleRate = formato.mSampleRate;
  f.mFormatID = formato.mFormatID;
  f.mFormatFlags = formato.mFormatFlags;
  f.mBytesPerPacket = formato.mBytesPerPacket;
  f.mFramesPerPacket = formato.mFramesPerPacket;
  f.mBytesPerFrame = formato.mBytesPerFrame;
  f.mChannelsPerFrame = formato.mChannelsPerFrame;
  f.mBitsPerChannel = formato.mBitsPerChannel;
  f.mReserved = formato.mReserved;

  std::unique_ptr<Contesto> contesto(new (std::nothrow) Contesto{callback, userData});
  if (!contesto) return kAudio_MemFullError;
  // No run loop and no mode: the callback runs on one of the queue's own
  // threads, so no thread of ours has to spin a run loop for it.
  ::AudioQueueRef creata = nullptr;
  const OSStatus stato =
      AudioQueueNewOutput(&f, Trampolino, contesto.get(), nullptr, nullptr, 0, &creata);
  if (stato != noErr) return stato;
  if (creata == nullptr) return kAudio_ParamError;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    code_.emplace(Nostra(creata), std::move(contesto));
  } catch (...) {
    // Not recorded, so nobody could use or dispose of it: dispose of it now,
    // synchronously, before its context goes.
    (void)AudioQueueDispose(creata, true);
    return kAudio_MemFullError;
  }
  *coda = Nostra(creata);
  return noErr;
}

OSStatus CodeUscita::AllocaBuffer(piattaforma::AudioQueueRef coda, std::uint32_t byte,
                                  piattaforma::AudioQueueBuffer** buffer) noexcept {
  if (buffer == nullptr || !Conosciuta(coda)) return kAudio_ParamError;
  ::AudioQueueBufferRef allocato = nullptr;
  const OSStatus stato = AudioQueueAllocateBuffer(DiApple(coda), byte, &allocato);
  if (stato == noErr) *buffer = reinterpret_cast<piattaforma::AudioQueueBuffer*>(allocato);
  return stato;
}

OSStatus CodeUscita::Accoda(piattaforma::AudioQueueRef coda,
                            piattaforma::AudioQueueBuffer* buffer) noexcept {
  if (buffer == nullptr || !Conosciuta(coda)) return kAudio_ParamError;
  // Linear PCM has constant-size packets: no packet descriptions.
  return AudioQueueEnqueueBuffer(DiApple(coda), reinterpret_cast<::AudioQueueBufferRef>(buffer), 0,
                                 nullptr);
}

OSStatus CodeUscita::Avvia(piattaforma::AudioQueueRef coda) noexcept {
  if (!Conosciuta(coda)) return kAudio_ParamError;
  return AudioQueueStart(DiApple(coda), nullptr);  // null start time: as soon as possible
}

OSStatus CodeUscita::Ferma(piattaforma::AudioQueueRef coda, bool subito) noexcept {
  if (!Conosciuta(coda)) return kAudio_ParamError;
  return AudioQueueStop(DiApple(coda), subito);
}

OSStatus CodeUscita::Elimina(piattaforma::AudioQueueRef coda, bool subito) noexcept {
  std::unique_ptr<Contesto> contesto;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto trovata = code_.find(coda);
    if (trovata == code_.end()) return kAudio_ParamError;
    contesto = std::move(trovata->second);
    code_.erase(trovata);
  }
  const OSStatus stato = AudioQueueDispose(DiApple(coda), subito);
  if (stato != noErr) {
    // The queue is still there: put it back, usable and disposable again.
    // If even that fails for lack of memory, its context is left to
    // outlive it.
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      code_.emplace(coda, std::move(contesto));
    } catch (...) {
      (void)contesto.release();
    }
    return stato;
  }
  if (!subito) {
    // Disposal goes on asynchronously until the queued buffers have
    // played, and the callback may still run: its context must outlive
    // this call. One small block per such queue is left behind.
    (void)contesto.release();
  }
  return noErr;  // immediate disposal is synchronous: no callback runs any more
}

}  // namespace mac
