// The stream's consumer thread and wire format.
//
// Wire format on standard output: one ASCII JSON header line
//   {"proto":1,"sampleRate":R,"channels":C,"format":"f32le"}\n
// then an unbroken run of frames, each C little-endian 32-bit floats
// (channel 0 first), R frames per second, until the process ends. C is 1 for
// a mono tap and 2 otherwise: taps of three or more channels are down-mixed
// (left = mean of the even channels, right = mean of the odd ones).
#ifndef CAPTORIO_USCITA_STREAM_CONSUMER_H_
#define CAPTORIO_USCITA_STREAM_CONSUMER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "piattaforma/orologio.h"
#include "cattura/ring_buffer.h"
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

// 1 for a mono tap, else 2.
std::uint64_t CanaliUscita(std::uint64_t tapChannels);

// The header line for `sampleRate` (truncated to an integer) and
// `outChannels`; empty when it does not fit its 128-byte buffer.
[[nodiscard]] std::string IntestazioneStream(double sampleRate, std::uint64_t outChannels);

// Converts `frames` frames of `tapChannels` into `outChannels` (1 or 2);
// identical counts are copied unchanged.
void ConvertiCanali(const float* in, std::uint64_t tapChannels, float* out,
                    std::uint64_t outChannels, std::uint64_t frames);

// Thread body: drains the ring in chunks of up to 8192 frames, converts and
// writes them. Leaves on stop only once the ring is empty (or while output is
// full); on a write error sets stdoutClosed. Always ends with finished = 1.
void StreamConsumerMain(StreamConsumerArgs& args);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_STREAM_CONSUMER_H_
