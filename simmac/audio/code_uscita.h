// Output audio queues, as much as a silence primer needs: a queue owns the
// buffers allocated on it, accepts only its own buffers, and frees them all
// when disposed. Nothing is audible on the simulated Mac, so buffers are
// taken as played without calling the callback back (a primer never
// refills).
//
// Thread-safe.
#ifndef SIMMAC_AUDIO_CODE_USCITA_H_
#define SIMMAC_AUDIO_CODE_USCITA_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "piattaforma/audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

class CodeUscita {
 public:
  [[nodiscard]] OSStatus New(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                             void* userData, AudioQueueRef* outQueue);
  [[nodiscard]] OSStatus AllocateBuffer(AudioQueueRef queue, std::uint32_t bytes, AudioQueueBuffer** outBuffer);
  [[nodiscard]] OSStatus Enqueue(AudioQueueRef queue, AudioQueueBuffer* buffer);
  [[nodiscard]] OSStatus Start(AudioQueueRef queue);
  [[nodiscard]] OSStatus Stop(AudioQueueRef queue);
  [[nodiscard]] OSStatus Dispose(AudioQueueRef queue);

  int Created() const;
  int Disposed() const;
  // Buffers enqueued over all queues; for tests.
  int BuffersEnqueued() const;

 private:
  struct Buffer {
    AudioQueueBuffer header;
    std::vector<std::uint8_t> data;
  };
  struct Queue {
    AudioStreamBasicDescription format;
    std::vector<std::unique_ptr<Buffer>> buffers;
    bool running = false;
  };
  mutable std::mutex mutex_;
  std::map<AudioQueueRef, Queue> queues_;
  AudioQueueRef next_ = 1;
  int created_ = 0, disposed_ = 0, enqueued_ = 0;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_CODE_USCITA_H_
