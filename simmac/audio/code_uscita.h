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

class CodeUscita {
 public:
  [[nodiscard]] piattaforma::OSStatus New(const piattaforma::AudioStreamBasicDescription& format, piattaforma::AudioQueueOutputCallback callback,
                             void* userData, piattaforma::AudioQueueRef* outQueue);
  [[nodiscard]] piattaforma::OSStatus AllocateBuffer(piattaforma::AudioQueueRef queue, std::uint32_t bytes, piattaforma::AudioQueueBuffer** outBuffer);
  [[nodiscard]] piattaforma::OSStatus Enqueue(piattaforma::AudioQueueRef queue, piattaforma::AudioQueueBuffer* buffer);
  [[nodiscard]] piattaforma::OSStatus Start(piattaforma::AudioQueueRef queue);
  [[nodiscard]] piattaforma::OSStatus Stop(piattaforma::AudioQueueRef queue);
  [[nodiscard]] piattaforma::OSStatus Dispose(piattaforma::AudioQueueRef queue);

  int Created() const;
  int Disposed() const;
  // Buffers enqueued over all queues; for tests.
  int BuffersEnqueued() const;

 private:
  struct Buffer {
    piattaforma::AudioQueueBuffer header;
    std::vector<std::uint8_t> data;
  };
  struct Queue {
    piattaforma::AudioStreamBasicDescription format;
    std::vector<std::unique_ptr<Buffer>> buffers;
    bool running = false;
  };
  mutable std::mutex mutex_;
  std::map<piattaforma::AudioQueueRef, Queue> queues_;
  piattaforma::AudioQueueRef next_ = 1;
  int created_ = 0, disposed_ = 0, enqueued_ = 0;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_CODE_USCITA_H_
