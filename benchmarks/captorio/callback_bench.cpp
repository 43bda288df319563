// The capture callback against plain copies of the same bytes.
//
//   BM_Callback      512-frame stereo interleaved buffers through
//                    CaptorioIOProc into a 4-second ring (the consumer side is
//                    released after every cycle, so the ring never fills).
//   BM_CallbackSilence  the same with exact zeros: the callback then looks
//                    at every sample before it knows the cycle was silent.
//   BM_MemcpyBase    memcpy of the same bytes into a buffer of the ring's
//                    size, walked the same way (wrapping at its end).
//   BM_PerFrameCopy  the same callback work done one frame at a time with a
//                    modulo per frame: what the run-at-a-time copy saves.
// items_per_second is frames per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cattura/io_proc.h"

namespace {

constexpr std::uint32_t kFrames = 512;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint64_t kCapacity = 48000 * 4;

void CallbackCon(benchmark::State& state, float valore) {
  captorio::RingBuffer ring;
  if (!captorio::RingBufferInit(ring, kCapacity, kChannels)) {
    state.SkipWithError("ring");
    return;
  }
  captorio::IOProcContext ctx;
  captorio::IOProcContextInit(ctx, ring, false);
  std::vector<float> input(kFrames * kChannels, valore);
  piattaforma::AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = {kChannels, kFrames * kChannels * 4, input.data()};
  for (auto _ : state) {
    (void)captorio::CaptorioIOProc(1, nullptr, &list, nullptr, nullptr, nullptr, &ctx);
    ring.readPos.store(ring.writePos.load(std::memory_order_relaxed), std::memory_order_release);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  captorio::RingBufferFree(ring);
}

void BM_Callback(benchmark::State& state) { CallbackCon(state, 0.25f); }
BENCHMARK(BM_Callback);

void BM_CallbackSilence(benchmark::State& state) { CallbackCon(state, 0.0f); }
BENCHMARK(BM_CallbackSilence);

void BM_MemcpyBase(benchmark::State& state) {
  std::vector<float> ring(kCapacity * kChannels);
  std::vector<float> input(kFrames * kChannels, 0.25f);
  std::uint64_t pos = 0;
  for (auto _ : state) {
    const std::uint64_t slot = pos % kCapacity;
    const std::uint64_t first = std::min<std::uint64_t>(kFrames, kCapacity - slot);
    std::memcpy(ring.data() + slot * kChannels, input.data(), first * kChannels * 4);
    if (first < kFrames) {
      std::memcpy(ring.data(), input.data() + first * kChannels, (kFrames - first) * kChannels * 4);
    }
    pos += kFrames;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MemcpyBase);

void BM_PerFrameCopy(benchmark::State& state) {
  std::vector<float> ring(kCapacity * kChannels);
  std::vector<float> input(kFrames * kChannels, 0.25f);
  std::uint64_t pos = 0;
  for (auto _ : state) {
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      const std::uint64_t slot = (pos + f) % kCapacity;
      std::memcpy(ring.data() + slot * kChannels, input.data() + f * kChannels, kChannels * 4);
    }
    pos += kFrames;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PerFrameCopy);

}  // namespace
