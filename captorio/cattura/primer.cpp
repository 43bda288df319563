/*
 * Plays about 300 ms of silence through an output audio queue from the environment's audio
 * interface. It creates the queue in stereo 32-bit packed float at 44.1 kHz, enqueues three zeroed
 * 100 ms buffers, starts the queue, sleeps 400 ms on the environment's clock, then stops and
 * disposes of it. If the queue cannot be created it logs and returns; if a buffer allocation
 * fails, no more buffers are enqueued, but the queue is still started and disposed.
 */
#include "cattura/primer.h"

#include <cstring>

#include "base/diagnostica.h"

namespace captorio {
namespace {

constexpr piattaforma::AudioStreamBasicDescription kFormatoPrimer{
    44100, piattaforma::kAudioFormatLinearPCM,
    piattaforma::kFormatFlagIsFloat | piattaforma::kFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
// 44100 * 100 / 1000 = 4410 frames; times 8 bytes for a stereo float frame gives 35280 bytes.
constexpr std::uint32_t kFramePerBuffer = 44100 * 100 / 1000;  // 100 ms
constexpr std::uint32_t kBytePerBuffer = kFramePerBuffer * 8;
constexpr int kNumeroBuffer = 3;

// The queue never asks for more: the buffers are played once.
void PrimerCallbackVuota(void*, piattaforma::AudioQueueRef, piattaforma::AudioQueueBuffer*) {}

}  // namespace

void RiproduciPrimerSilenzio(Ambiente& a) {
  piattaforma::AudioQueueRef coda = 0;
  const piattaforma::OSStatus status =
      a.audio.QueueNewOutput(kFormatoPrimer, PrimerCallbackVuota, nullptr, &coda);
  if (status != piattaforma::kNoError || coda == 0) {
    LogInfo("primer: AudioQueueNewOutput non disponibile (OSStatus=%d) — conto sul primer P1 "
            "del renderer",
            static_cast<int>(status));
    return;
  }
  for (int i = 0; i < kNumeroBuffer; ++i) {
    piattaforma::AudioQueueBuffer* buffer = nullptr;
    if (a.audio.QueueAllocateBuffer(coda, kBytePerBuffer, &buffer) != piattaforma::kNoError ||
        buffer == nullptr) {
      break;
    }
    // Zeroes and marks valid the buffer's whole capacity, which may exceed the size requested.
    std::memset(buffer->mAudioData, 0, buffer->mAudioDataBytesCapacity);
    buffer->mAudioDataByteSize = buffer->mAudioDataBytesCapacity;
    (void)a.audio.QueueEnqueueBuffer(coda, buffer);
  }
  (void)a.audio.QueueStart(coda);
  // The wait is longer than the 300 ms queued, so the buffers can play before the stop.
  Dormi(a.orologio, std::chrono::milliseconds(400));
  (void)a.audio.QueueStop(coda, true);
  (void)a.audio.QueueDispose(coda, true);
  LogInfo("primer P2 riprodotto (~%dms di silenzio sul default output)", 300);
}

}  // namespace captorio
