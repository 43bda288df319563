#include "uscita/wav_consumer.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cattura/io_proc.h"
#include "prove/test_supporto.h"

namespace captorio {
namespace {

// A consumer thread drains what the callback delivers while the callback
// runs, growing a deliberately small accumulator by doubling; nothing is
// lost and the stop is honoured only once the ring is empty.
TEST(WavConsumer, AccumulatesEveryFrameGrowingTheBuffer) {
  constexpr std::uint32_t kFramePerCallback = 480;
  constexpr int kNumeroCallback = 300;
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 48000 * 4, 2));
  IOProcContext ctx;
  IOProcContextInit(ctx, ring, false);
  WavAccumulator acc;
  ASSERT_TRUE(WavAccumulatorInit(acc, 1000, 2));
  prove::DiagnosticaRegistrata log;
  prove::OrologioFinto orologio;
  WavConsumerArgs args;
  args.ring = &ring;
  args.accumulator = &acc;
  args.orologio = &orologio;
  std::thread consumer([&] { WavConsumerMain(args); });
  std::vector<float> buffer(kFramePerCallback * 2);
  piattaforma::AudioBufferList lista;
  lista.mNumberBuffers = 1;
  lista.mBuffers[0] = {2, kFramePerCallback * 8, buffer.data()};
  for (int cb = 0; cb < kNumeroCallback; ++cb) {
    for (std::uint32_t f = 0; f < kFramePerCallback; ++f) {
      buffer[f * 2] = static_cast<float>(cb * kFramePerCallback + f);
      buffer[f * 2 + 1] = 0.5f;
    }
    (void)CaptorioIOProc(1, nullptr, &lista, nullptr, nullptr, nullptr, &ctx);
  }
  args.stopRequested = 1;
  consumer.join();
  ASSERT_EQ(acc.frameCount, kNumeroCallback * kFramePerCallback);
  EXPECT_GE(acc.capacityFrames, acc.frameCount);
  bool ok = true;
  for (std::uint64_t f = 0; f < acc.frameCount && ok; ++f) {
    ok = acc.samples[f * 2] == static_cast<float>(f) && acc.samples[f * 2 + 1] == 0.5f;
  }
  EXPECT_TRUE(ok);
  EXPECT_TRUE(log.Righe().empty());
  WavAccumulatorFree(acc);
  RingBufferFree(ring);
}

}  // namespace
}  // namespace captorio
