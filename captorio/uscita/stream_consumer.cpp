#include "uscita/stream_consumer.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "processo/sistema.h"

namespace captorio {

// The wire format is little-endian floats, written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

std::uint64_t CanaliUscita(std::uint64_t tapChannels) { return tapChannels == 1 ? 1 : 2; }

std::string IntestazioneStream(double sampleRate, std::uint64_t outChannels) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer,
                              "{\"proto\":1,\"sampleRate\":%d,\"channels\":%zu,"
                              "\"format\":\"f32le\"}\n",
                              static_cast<int>(sampleRate), static_cast<std::size_t>(outChannels));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return "";
  return std::string(buffer, static_cast<std::size_t>(n));
}

void ConvertiCanali(const float* in, std::uint64_t tapChannels, float* out,
                    std::uint64_t outChannels, std::uint64_t frames) {
  if (tapChannels == outChannels) {
    std::memcpy(out, in, frames * tapChannels * sizeof(float));
    return;
  }
  for (std::uint64_t f = 0; f < frames; ++f) {
    const float* frame = in + f * tapChannels;
    double sums[2] = {0, 0};
    std::uint64_t counts[2] = {0, 0};
    for (std::uint64_t c = 0; c < tapChannels; ++c) {
      sums[c % 2] += frame[c];
      ++counts[c % 2];
    }
    const float left = counts[0] > 0 ? static_cast<float>(sums[0] / counts[0]) : 0.0f;
    const float right = counts[1] > 0 ? static_cast<float>(sums[1] / counts[1]) : left;
    if (outChannels == 1) {
      out[f] = left;
    } else {
      out[f * 2] = left;
      out[f * 2 + 1] = right;
    }
  }
}

void StreamConsumerMain(StreamConsumerArgs& args) {
  RingBuffer& ring = *args.ring;
  std::unique_ptr<float[]> letti(new (std::nothrow) float[kFramePerBlocco * args.tapChannels]);
  std::unique_ptr<float[]> convertiti(new (std::nothrow) float[kFramePerBlocco * args.outChannels]);
  if (!letti || !convertiti) {
    args.stdoutClosed.store(1, std::memory_order_release);
    args.finished.store(1, std::memory_order_release);
    return;
  }
  const bool stessiCanali = args.outChannels == args.tapChannels;
  for (;;) {
    std::uint64_t available = 0;
    // The ring space is released before the write, so a slow reader costs
    // the producer as little room as possible.
    const std::uint64_t n = LeggiDalRing(ring, letti.get(), kFramePerBlocco, &available);
    if (n == 0) {
      if (args.stopRequested.load(std::memory_order_acquire) != 0) break;
      Dormi(*args.orologio, kPausaConsumatoreStream);
      continue;
    }
    const float* uscita = letti.get();
    if (!stessiCanali) {
      ConvertiCanali(letti.get(), args.tapChannels, convertiti.get(), args.outChannels, n);
      uscita = convertiti.get();
    }
    const int esito = ScriviDevurStdoutNonBloccante(uscita, n * args.outChannels * sizeof(float),
                                                   &args.stopRequested, args.fd);
    if (esito == 1) break;
    if (esito == -1) {
      args.stdoutClosed.store(1, std::memory_order_release);
      break;
    }
    if (available < kFramePerBlocco) Dormi(*args.orologio, kPausaConsumatoreStream);
  }
  args.finished.store(1, std::memory_order_release);
}

}  // namespace captorio
