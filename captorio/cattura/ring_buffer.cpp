/*
 * Allocates the ring, sizes it from a rate and a duration, and carries out the producer's
 * free-space check and the consumer's read. Init resets every position and counter before it
 * validates anything, so a failed init leaves an empty ring with null samples. ContaSpazioLibero
 * and LeggiDalRing each compare against their cached copy of the other side's position and reload
 * it with acquire only when the cache falls short. LeggiDalRing copies in at most two spans and
 * then releases readPos.
 */
#include "cattura/ring_buffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace captorio {

bool RingBufferInit(RingBuffer& ring, std::uint64_t capacityFrames, std::uint64_t channels) {
  // Frees any earlier allocation so that initializing again does not leak.
  RingBufferFree(ring);
  ring.capacityFrames = 0;
  ring.channels = 0;
  ring.writePos.store(0, std::memory_order_relaxed);
  ring.readPos.store(0, std::memory_order_relaxed);
  ring.readPosCache = 0;
  ring.writePosCache = 0;
  ring.overflowFrames.store(0, std::memory_order_relaxed);
  if (capacityFrames == 0 || channels == 0) return false;
  // calloc checks the product on glibc, but not every allocator does, and a
  // sanitizer build aborts on absurd sizes instead of returning null.
  constexpr std::uint64_t kCampioniMassimi = std::numeric_limits<std::size_t>::max() / 2 / sizeof(float);
  // Dividing instead of multiplying keeps the check itself from overflowing; the limit is half the
  // size_t range in bytes.
  if (capacityFrames > kCampioniMassimi / channels) return false;
  void* memoria = std::calloc(static_cast<std::size_t>(capacityFrames * channels), sizeof(float));
  if (memoria == nullptr) return false;
  ring.samples = static_cast<float*>(memoria);
  ring.capacityFrames = capacityFrames;
  ring.channels = channels;
  return true;
}

void RingBufferFree(RingBuffer& ring) {
  std::free(ring.samples);
  ring.samples = nullptr;
}

std::uint64_t CapacitaPerSecondi(double sampleRate, double secondi) {
  const double frames = sampleRate * secondi;
  // `!(frames >= 1.0)` also rejects NaN and anything under one frame; the 2^63 bound keeps the
  // cast defined. For example, 44100.9 * 1 truncates to 44100.
  if (!std::isfinite(frames) || !(frames >= 1.0) || frames >= 0x1p63) return 0;
  return static_cast<std::uint64_t>(frames);
}

std::uint64_t ContaSpazioLibero(RingBuffer& ring, std::uint64_t wanted) {
  const std::uint64_t write = ring.writePos.load(std::memory_order_relaxed);
  // Unsigned subtraction works because positions never wrap; a stale readPosCache overstates the
  // frames in use, so the free space can only be underestimated.
  std::uint64_t free = ring.capacityFrames - (write - ring.readPosCache);
  if (free < wanted) {
    ring.readPosCache = ring.readPos.load(std::memory_order_acquire);
    free = ring.capacityFrames - (write - ring.readPosCache);
  }
  return free < wanted ? free : wanted;
}

std::optional<std::uint64_t> LeggiFinoAlloStop(RingBuffer& ring, float* dest,
                                               std::uint64_t maxFrames,
                                               const std::atomic<int>& stop,
                                               std::uint64_t* available) {
  const bool fermato = stop.load(std::memory_order_acquire) != 0;
  const std::uint64_t n = LeggiDalRing(ring, dest, maxFrames, available);
  if (n == 0 && fermato) return std::nullopt;
  return n;
}

std::uint64_t LeggiDalRing(RingBuffer& ring, float* dest, std::uint64_t maxFrames,
                                std::uint64_t* available) {
  const std::uint64_t read = ring.readPos.load(std::memory_order_relaxed);
  // A stale writePosCache can only understate the frames that are ready.
  std::uint64_t ready = ring.writePosCache - read;
  if (ready < maxFrames) {
    ring.writePosCache = ring.writePos.load(std::memory_order_acquire);
    ready = ring.writePosCache - read;
  }
  if (available != nullptr) *available = ready;
  const std::uint64_t n = ready < maxFrames ? ready : maxFrames;
  if (n == 0) return 0;
  // At most two contiguous spans: up to the end of the array, then from 0.
  const std::uint64_t slot = read % ring.capacityFrames;
  const std::uint64_t first = n < ring.capacityFrames - slot ? n : ring.capacityFrames - slot;
  const std::size_t frameBytes = ring.channels * sizeof(float);
  std::memcpy(dest, ring.samples + slot * ring.channels, first * frameBytes);
  if (n > first) {
    std::memcpy(dest + first * ring.channels, ring.samples, (n - first) * frameBytes);
  }
  // Released only after the copy, so the producer reuses these slots only once they have been
  // read.
  ring.readPos.store(read + n, std::memory_order_release);
  return n;
}

}  // namespace captorio
