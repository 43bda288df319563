// The stream consumer against a plain write loop, both into a pipe drained by
// `cat > /dev/null`.
//
//   BM_ConsumerDrain  a full ring (24 chunks of 8192 stereo frames) drained by
//                     StreamConsumerMain with the stop already requested, so it
//                     returns once the ring is empty.
//   BM_PlainWrite     the same bytes written in the same 64 KiB chunks with
//                     write(2) and nothing else.
// bytes_per_second is the payload written.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/sistema.h"
#include "uscita/stream_consumer.h"

namespace {

constexpr std::uint64_t kChannels = 2;
constexpr std::uint64_t kCapacity = captorio::kFramePerBlocco * 24;  // whole chunks only

struct PipeVersoCat {
  std::FILE* cat = popen("cat > /dev/null", "w");
  int fd() const { return cat != nullptr ? fileno(cat) : -1; }
  ~PipeVersoCat() {
    if (cat != nullptr) pclose(cat);
  }
};

void BM_ConsumerDrain(benchmark::State& state) {
  PipeVersoCat pipe;
  captorio::RingBuffer ring;
  if (pipe.fd() < 0 || !captorio::RingBufferInit(ring, kCapacity, kChannels)) {
    state.SkipWithError("setup");
    return;
  }
  // A blocking pipe: with the stop already requested, a non-blocking one
  // would make the consumer give up at the first full pipe.
  for (auto _ : state) {
    state.PauseTiming();
    captorio::PubblicaScritti(ring, kCapacity - (ring.writePos - ring.readPos));
    captorio::StreamConsumerArgs args;
    args.ring = &ring;
    args.tapChannels = kChannels;
    args.outChannels = kChannels;
    args.fd = pipe.fd();
    args.orologio = &piattaforma::OrologioDiSistema();
    args.stopRequested = 1;
    state.ResumeTiming();
    captorio::StreamConsumerMain(args);
  }
  state.SetBytesProcessed(state.iterations() * kCapacity * kChannels * 4);
  captorio::RingBufferFree(ring);
}
BENCHMARK(BM_ConsumerDrain)->UseRealTime();

void BM_PlainWrite(benchmark::State& state) {
  PipeVersoCat pipe;
  if (pipe.fd() < 0) {
    state.SkipWithError("setup");
    return;
  }
  std::vector<float> chunk(captorio::kFramePerBlocco * kChannels, 0.5f);
  const std::size_t bytes = chunk.size() * 4;
  for (auto _ : state) {
    for (std::uint64_t c = 0; c < kCapacity / captorio::kFramePerBlocco; ++c) {
      const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
      std::size_t left = bytes;
      while (left > 0) {
        const ssize_t n = write(pipe.fd(), p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kCapacity * kChannels * 4);
}
BENCHMARK(BM_PlainWrite)->UseRealTime();

}  // namespace
