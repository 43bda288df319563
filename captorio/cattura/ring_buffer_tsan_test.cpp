/*
 * Single- and two-thread tests of the capture ring. Produci acts as a single-threaded producer: it
 * writes what ContaSpazioLibero allows at writePos and publishes it. The tests cover reset on
 * re-init, refused sizes, capacity from a rate, dropping instead of overwriting, positions past
 * capacity, the stop rule of LeggiFinoAlloStop, chunked reads, cache-line layout, and ordered
 * delivery between two threads.
 */
#include "cattura/ring_buffer.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace captorio {
namespace {

// Writes `count` frames whose channel c holds base + frame*channels + c.
std::uint64_t Produci(RingBuffer& ring, std::uint64_t count, float base) {
  // Writes only the frames that fit and publishes exactly those; sample values rise by 1 across
  // each frame and between frames.
  const std::uint64_t fit = ContaSpazioLibero(ring, count);
  const std::uint64_t start = ring.writePos.load();
  for (std::uint64_t f = 0; f < fit; ++f) {
    const std::uint64_t slot = (start + f) % ring.capacityFrames;
    for (std::uint64_t c = 0; c < ring.channels; ++c) {
      ring.samples[slot * ring.channels + c] = base + static_cast<float>(f * ring.channels + c);
    }
  }
  PubblicaScritti(ring, fit);
  return fit;
}

TEST(RingBuffer, InitZeroFillsAndResetsEverything) {
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 8, 2));
  Produci(ring, 5, 1);
  ring.overflowFrames = 3;
  // Re-initializing after 5 frames and an overflow count restores zeros everywhere, and the new
  // 4x3 ring holds 12 zeroed samples.
  ASSERT_TRUE(RingBufferInit(ring, 4, 3));
  EXPECT_EQ(ring.capacityFrames, 4u);
  EXPECT_EQ(ring.channels, 3u);
  EXPECT_EQ(ring.writePos.load(), 0u);
  EXPECT_EQ(ring.readPos.load(), 0u);
  EXPECT_EQ(ring.overflowFrames.load(), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ring.samples[i], 0.0f);
  RingBufferFree(ring);
  RingBufferFree(ring);  // repeatable
  EXPECT_EQ(ring.samples, nullptr);
}

TEST(RingBuffer, InitRefusesSizesThatCannotBeAllocated) {
  RingBuffer ring;
  EXPECT_FALSE(RingBufferInit(ring, 0, 2));
  EXPECT_FALSE(RingBufferInit(ring, 8, 0));
  // capacity x channels x 4 bytes overflows the address space.
  EXPECT_FALSE(RingBufferInit(ring, std::numeric_limits<std::uint64_t>::max() / 4, 2));
  // The failed inits freed the samples and left them null.
  EXPECT_EQ(ring.samples, nullptr);
}

TEST(RingBuffer, CapacityForSeconds) {
  struct Caso {
    double rate, secondi;
    std::uint64_t expected;
  } casi[] = {
      {48000, 4, 192000},   // stream and wav ring
      {44100, 1, 44100},    // probe ring
      {44100.9, 1, 44100},  // truncated
      {0, 4, 0},            // no rate
      {-48000, 4, 0},       // negative rate
      {std::nan(""), 4, 0},
      {std::numeric_limits<double>::infinity(), 4, 0},
      {1e300, 4, 0},        // does not fit 64 bits
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(CapacitaPerSecondi(c.rate, c.secondi), c.expected) << c.rate;
  }
}

TEST(RingBuffer, FullRingStoresWhatFitsAndNeverOverwrites) {
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 8, 1));
  EXPECT_EQ(Produci(ring, 5, 0), 5u);
  // Only 3 slots are free, so the second batch stores 100, 101 and 102, and the newest frames are
  // the ones lost.
  EXPECT_EQ(Produci(ring, 5, 100), 3u);  // only 3 free
  EXPECT_EQ(Produci(ring, 1, 200), 0u);
  std::vector<float> out(8);
  EXPECT_EQ(LeggiDalRing(ring, out.data(), 8), 8u);
  EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3, 4, 100, 101, 102}));
  RingBufferFree(ring);
}

TEST(RingBuffer, PositionsGrowPastCapacityAndReadsCrossTheEnd) {
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 8, 2));
  std::vector<float> out(16);
  // Six rounds of 6 frames would be... five rounds of 6 frames on 8 slots: round 1 writes
  // positions 6 to 11, which are slots 6, 7 and 0 to 3.
  for (int giro = 0; giro < 5; ++giro) {
    ASSERT_EQ(Produci(ring, 6, static_cast<float>(giro * 1000)), 6u);
    std::uint64_t available = 0;
    ASSERT_EQ(LeggiDalRing(ring, out.data(), 16, &available), 6u);
    EXPECT_EQ(available, 6u);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(out[i], giro * 1000 + i) << "giro " << giro;
  }
  EXPECT_EQ(ring.writePos.load(), 30u);
  EXPECT_EQ(ring.readPos.load(), 30u);
  // The request of 100 is capped at the 8 free slots.
  EXPECT_EQ(ContaSpazioLibero(ring, 100), 8u);  // all free again
  RingBufferFree(ring);
}

TEST(RingBuffer, AStopEndsTheReadsOnlyOnceTheRingIsEmpty) {
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 16, 1));
  std::atomic<int> stop{0};
  std::vector<float> out(4);
  // With no stop and an empty ring the result is 0 frames, not nullopt.
  EXPECT_EQ(LeggiFinoAlloStop(ring, out.data(), 4, stop), std::optional<std::uint64_t>(0));
  Produci(ring, 6, 0);
  stop.store(1);
  EXPECT_EQ(LeggiFinoAlloStop(ring, out.data(), 4, stop), std::optional<std::uint64_t>(4));
  // Frames 4 and 5 have values 4 and 5, so out[1] is 5.
  EXPECT_EQ(LeggiFinoAlloStop(ring, out.data(), 4, stop), std::optional<std::uint64_t>(2));
  EXPECT_EQ(out[1], 5.0f);
  // Only once the ring is empty and the stop is set does the read end.
  EXPECT_EQ(LeggiFinoAlloStop(ring, out.data(), 4, stop), std::nullopt);
  RingBufferFree(ring);
}

TEST(RingBuffer, ConsumerTakesAtMostTheChunkAndReportsWhatWasWaiting) {
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 16, 1));
  Produci(ring, 10, 0);
  std::vector<float> out(4);
  std::uint64_t available = 0;
  EXPECT_EQ(LeggiDalRing(ring, out.data(), 4, &available), 4u);
  EXPECT_EQ(available, 10u);
  EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3}));
  // This call would report 6 available; the next reports only the 2 left.
  EXPECT_EQ(LeggiDalRing(ring, out.data(), 4, &available), 4u);
  EXPECT_EQ(LeggiDalRing(ring, out.data(), 4, &available), 2u);
  EXPECT_EQ(available, 2u);
  EXPECT_EQ(LeggiDalRing(ring, out.data(), 4, &available), 0u);
  EXPECT_EQ(available, 0u);
  RingBufferFree(ring);
}

TEST(RingBuffer, PositionsSitOnTheirOwnCacheLines) {
  // Each position is at least one cache line past the previous one, and the struct itself is
  // line-aligned.
  EXPECT_GE(offsetof(RingBuffer, readPos) - offsetof(RingBuffer, writePos), kLineaCache);
  EXPECT_GE(offsetof(RingBuffer, overflowFrames) - offsetof(RingBuffer, readPos), kLineaCache);
  EXPECT_EQ(alignof(RingBuffer), kLineaCache);
}

// One producer and one consumer thread: every frame arrives once, whole and
// in order, through many wraps of a small ring.
TEST(RingBuffer, TwoThreadsDeliverEveryFrameInOrder) {
  // Producer batches of 7 and consumer chunks of 13 on a 64-frame ring give spans that cross the
  // end at shifting points.
  constexpr std::uint64_t kFrameTotali = 200000;
  constexpr std::uint64_t kCanali = 3;
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 64, kCanali));
  std::thread producer([&] {
    std::uint64_t next = 0;
    while (next < kFrameTotali) {
      const std::uint64_t want = std::min<std::uint64_t>(7, kFrameTotali - next);
      const std::uint64_t fit = ContaSpazioLibero(ring, want);
      const std::uint64_t start = ring.writePos.load(std::memory_order_relaxed);
      for (std::uint64_t f = 0; f < fit; ++f) {
        const std::uint64_t slot = (start + f) % ring.capacityFrames;
        for (std::uint64_t c = 0; c < kCanali; ++c) {
          // A stride of 4 per frame keeps values distinct; the largest, 199999*4+2, is below 2^24
          // and exact as a float.
          ring.samples[slot * kCanali + c] = static_cast<float>((next + f) * 4 + c);
        }
      }
      PubblicaScritti(ring, fit);
      next += fit;
      // A full ring is retried after yielding rather than dropped, so overflowFrames must stay 0.
      if (fit == 0) std::this_thread::yield();
    }
  });
  std::vector<float> out(13 * kCanali);
  std::uint64_t expected = 0;
  bool ok = true;
  // Stops at the first wrong value, so `expected` names the frame that failed.
  while (expected < kFrameTotali && ok) {
    const std::uint64_t n = LeggiDalRing(ring, out.data(), 13);
    for (std::uint64_t f = 0; f < n && ok; ++f) {
      for (std::uint64_t c = 0; c < kCanali; ++c) {
        if (out[f * kCanali + c] != static_cast<float>(expected * 4 + c)) ok = false;
      }
      ++expected;
    }
    if (n == 0) std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(ok) << "wrong value at frame " << expected;
  EXPECT_EQ(expected, kFrameTotali);
  EXPECT_EQ(ring.overflowFrames.load(), 0u);
  RingBufferFree(ring);
}

}  // namespace
}  // namespace captorio
