// The capture ring: a single-producer, single-consumer ring of float frames
// between the real-time IO callback (producer) and one consumer thread.
//
// Positions count frames ever written / read and never wrap during a run;
// the frame at absolute position p lives in slot p % capacityFrames, its
// channel c at samples[(p % capacityFrames) * channels + c]. The producer
// never overwrites a frame the consumer has not read: what does not fit is
// dropped and counted in overflowFrames.
//
// Orderings: the producer writes samples, then publishes writePos (release);
// the consumer loads writePos (acquire), copies, then publishes readPos
// (release); the producer loads readPos (acquire) before reusing a slot. Each
// side keeps a cached copy of the other side's position on its own cache line
// and reloads it only when the cached value cannot satisfy the request (not
// enough room for the producer, not a full chunk for the consumer).
//
// Threads: ContaSpazioLibero, CasellaDiScrittura and PubblicaScritti only
// from the producer, LeggiDalRing only from the consumer;
// RingBufferInit/RingBufferFree only while neither runs.
#ifndef CAPTORIO_CATTURA_RING_BUFFER_H_
#define CAPTORIO_CATTURA_RING_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace captorio {

// A cache line; positions written by different threads never share one.
inline constexpr std::size_t kLineaCache = 64;

// The most frames a consumer takes from the ring at once: few system calls,
// and a backlog drains at full speed.
inline constexpr std::uint64_t kFramePerBlocco = 8192;

struct RingBuffer {
  float* samples = nullptr;
  std::uint64_t capacityFrames = 0;
  std::uint64_t channels = 0;

  // Producer's line: its own position and its cached view of readPos.
  alignas(kLineaCache) std::atomic<std::uint64_t> writePos{0};
  std::uint64_t readPosCache = 0;

  // Consumer's line: its own position and its cached view of writePos.
  alignas(kLineaCache) std::atomic<std::uint64_t> readPos{0};
  std::uint64_t writePosCache = 0;

  alignas(kLineaCache) std::atomic<std::uint64_t> overflowFrames{0};
};

// Allocates capacityFrames x channels zero-filled samples and resets
// positions and counters. False when the size overflows or allocation fails
// (the ring is then left empty).
[[nodiscard]] bool RingBufferInit(RingBuffer& ring, std::uint64_t capacityFrames,
                                  std::uint64_t channels);
// Frees the samples; safe on an empty ring and repeatedly.
void RingBufferFree(RingBuffer& ring);

// Capacity in frames for `secondi` of audio at `sampleRate`, truncated; 0
// when the rate is not a finite positive number or the result does not fit.
[[nodiscard]] std::uint64_t CapacitaPerSecondi(double sampleRate, double secondi);

// Producer: how many of `wanted` frames fit right now (reloads readPos only
// when the cached free space is smaller than `wanted`).
[[nodiscard]] std::uint64_t ContaSpazioLibero(RingBuffer& ring, std::uint64_t wanted);
// Producer: the slot of the next frame to write.
inline std::uint64_t CasellaDiScrittura(const RingBuffer& ring) {
  return ring.writePos.load(std::memory_order_relaxed) % ring.capacityFrames;
}
// Producer: publishes `frames` frames already written after writePos.
inline void PubblicaScritti(RingBuffer& ring, std::uint64_t frames) {
  ring.writePos.store(ring.writePos.load(std::memory_order_relaxed) + frames,
                      std::memory_order_release);
}

// Consumer: copies up to `maxFrames` frames into `dest` (frame-interleaved,
// channels floats per frame), then releases their slots. Returns the frames
// copied; *available (optional) receives the frames that were readable
// before the copy.
[[nodiscard]] std::uint64_t LeggiDalRing(RingBuffer& ring, float* dest, std::uint64_t maxFrames,
                                std::uint64_t* available = nullptr);

// Consumer that ends on `stop`: what LeggiDalRing reads, or nothing once the
// ring is empty after the stop was raised. The flag is read before the ring,
// so every frame the producer wrote before raising it is read first; read
// after, a stop could follow the last frames into an already empty snapshot
// and drop them.
[[nodiscard]] std::optional<std::uint64_t> LeggiFinoAlloStop(RingBuffer& ring, float* dest,
                                                             std::uint64_t maxFrames,
                                                             const std::atomic<int>& stop,
                                                             std::uint64_t* available = nullptr);

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_RING_BUFFER_H_
