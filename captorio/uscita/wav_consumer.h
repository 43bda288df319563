// The WAV bench's consumer thread: drains the ring into the accumulator.
#ifndef CAPTORIO_USCITA_WAV_CONSUMER_H_
#define CAPTORIO_USCITA_WAV_CONSUMER_H_

#include <atomic>
#include <chrono>

#include "cattura/ring_buffer.h"
#include "piattaforma/orologio.h"
#include "uscita/file_wav.h"

namespace captorio {

inline constexpr std::chrono::milliseconds kPausaConsumatoreWav{5};

// The accumulator belongs to the consumer until it is joined.
struct WavConsumerArgs {
  RingBuffer* ring = nullptr;
  WavAccumulator* accumulator = nullptr;
  std::atomic<int> stopRequested{0};  // set by the main thread
  piattaforma::Orologio* orologio = nullptr;  // for the idle pause
};

// Thread body. Honours the stop only once the ring is empty, so everything
// captured before the aggregate was dismantled is kept. Frames that cannot be
// kept (memory exhausted, or beyond what a WAV file can describe) are dropped
// and said once.
void WavConsumerMain(WavConsumerArgs& args);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_WAV_CONSUMER_H_
