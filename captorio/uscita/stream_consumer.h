// The stream's consumer thread: drains the ring, converts each chunk to the
// announced channel layout and writes it to the non-blocking standard
// output (the wire format is uscita/formato_stream.h).
#ifndef CAPTORIO_USCITA_STREAM_CONSUMER_H_
#define CAPTORIO_USCITA_STREAM_CONSUMER_H_

#include <atomic>
#include <chrono>
#include <cstdint>

#include "cattura/ring_buffer.h"
#include "piattaforma/orologio.h"
#include "uscita/stdout_non_bloccante.h"

namespace captorio {

inline constexpr std::chrono::milliseconds kPausaConsumatoreStream{10};

// Shared between the main thread (which owns it) and the consumer thread.
// Each flag has one writer: stopRequested the main thread; stdoutClosed and
// finished the consumer.
struct StreamConsumerArgs {
  RingBuffer* ring = nullptr;
  std::uint64_t tapChannels = 0;
  std::uint64_t outChannels = 0;
  std::atomic<int> stopRequested{0};
  std::atomic<int> stdoutClosed{0};
  std::atomic<int> finished{0};
  int fd = kStdout;              // where the stream goes
  piattaforma::Orologio* orologio = nullptr;  // for the idle pause
};

// Thread body: drains the ring in chunks of up to 8192 frames, converts and
// writes them. Leaves on stop only once the ring is empty (or while output is
// full); on a write error sets stdoutClosed. Always ends with finished = 1.
void StreamConsumerMain(StreamConsumerArgs& args);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_STREAM_CONSUMER_H_
