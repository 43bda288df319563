#include "cattura/io_proc.h"

#include <cstring>

namespace captorio {
namespace {

using piattaforma::AudioBuffer;

constexpr std::uint32_t kBytePerCampione = sizeof(float);

// The tap's buffers: the input list from the tap's first stream on.
struct BufferTap {
  const AudioBuffer* buffers;
  std::uint32_t count;
};

// Whether any of `n` samples is other than +0.0 or -0.0. The bits are ORed
// into sixteen independent lanes over blocks with no branch per sample, so
// the compiler can vectorise a block into several registers at once; a block
// with sound ends the look, so a cycle that carries sound costs about one
// block, and only a silent cycle a whole pass.
inline bool HaSuono(const float* campioni, std::uint64_t n) {
  constexpr std::uint32_t kSenzaSegno = 0x7fffffffU;
  constexpr std::uint64_t kCorsie = 16;
  constexpr std::uint64_t kCampioniPerBlocco = 256;
  std::uint64_t inizio = 0;
  for (; inizio + kCampioniPerBlocco <= n; inizio += kCampioniPerBlocco) {
    std::uint32_t corsie[kCorsie] = {};
    for (std::uint64_t i = inizio; i < inizio + kCampioniPerBlocco; i += kCorsie) {
      for (std::uint64_t j = 0; j < kCorsie; ++j) {
        std::uint32_t campione;
        std::memcpy(&campione, campioni + i + j, sizeof campione);
        corsie[j] |= campione;
      }
    }
    std::uint32_t bit = 0;
    for (const std::uint32_t corsia : corsie) bit |= corsia;
    if ((bit & kSenzaSegno) != 0) return true;
  }
  std::uint32_t bit = 0;
  for (std::uint64_t i = inizio; i < n; ++i) {
    std::uint32_t campione;
    std::memcpy(&campione, campioni + i, sizeof campione);
    bit |= campione;
  }
  return (bit & kSenzaSegno) != 0;
}

// Whether the buffers the ring's channels are taken from hold a sample other
// than an exact zero. Each buffer is looked at whole, stray channels and
// frames included: a sound there is a sound all the same.
bool ContieneSuono(const IOProcContext& ctx, const BufferTap& input) {
  std::uint64_t canaliCoperti = 0;
  for (std::uint32_t b = 0; b < input.count && canaliCoperti < ctx.channels; ++b) {
    const AudioBuffer& buffer = input.buffers[b];
    std::uint64_t canali = buffer.mNumberChannels != 0 ? buffer.mNumberChannels : 1;
    if (ctx.planar) canali = 1;
    if (!ctx.planar && input.count == 1) canali = ctx.channels;
    canaliCoperti += canali;
    if (buffer.mData != nullptr &&
        HaSuono(static_cast<const float*>(buffer.mData), buffer.mDataByteSize / kBytePerCampione)) {
      return true;
    }
  }
  return false;
}

// Calls body(firstFrame, slot, count) for the at most two contiguous runs of
// slots that frames [0, frames) occupy from `slot` on, so copies work on runs
// instead of one frame at a time.
template <typename Body>
inline void PerOgniTratto(const RingBuffer& ring, std::uint64_t slot, std::uint64_t frames,
                          Body&& body) {
  const std::uint64_t untilEnd = ring.capacityFrames - slot;
  const std::uint64_t first = frames < untilEnd ? frames : untilEnd;
  if (first > 0) body(std::uint64_t{0}, slot, first);
  if (frames > first) body(first, std::uint64_t{0}, frames - first);
}

// Frames that fit of `offered`; counts the rest as dropped.
inline std::uint64_t RiservaSpazio(RingBuffer& ring, std::uint64_t offered) {
  const std::uint64_t fit = ContaSpazioLibero(ring, offered);
  if (fit < offered) {
    ring.overflowFrames.fetch_add(offered - fit, std::memory_order_relaxed);
  }
  return fit;
}

void CopiaPlanare(IOProcContext& ctx, const BufferTap& input) {
  RingBuffer& ring = *ctx.ring;
  const AudioBuffer* buffers = input.buffers;
  const std::uint64_t offered = buffers[0].mDataByteSize / kBytePerCampione;
  const std::uint64_t m = RiservaSpazio(ring, offered);
  const std::uint64_t channels = ring.channels;
  PerOgniTratto(ring, CasellaDiScrittura(ring), m,
                [&](std::uint64_t frame0, std::uint64_t slot, std::uint64_t count) {
    float* dst = ring.samples + slot * channels;
    for (std::uint64_t c = 0; c < channels; ++c) {
      const float* src = nullptr;
      std::uint64_t own = 0;
      if (c < input.count && buffers[c].mData != nullptr) {
        src = static_cast<const float*>(buffers[c].mData);
        own = buffers[c].mDataByteSize / kBytePerCampione;
      }
      for (std::uint64_t f = 0; f < count; ++f) {
        const std::uint64_t frame = frame0 + f;
        dst[f * channels + c] = frame < own ? src[frame] : 0.0f;
      }
    }
  });
  PubblicaScritti(ring, m);
  ctx.frameCount.fetch_add(offered, std::memory_order_relaxed);
}

void CopiaInterleaved(IOProcContext& ctx, const AudioBuffer& buffer) {
  RingBuffer& ring = *ctx.ring;
  const std::uint64_t frameBytes = ring.channels * kBytePerCampione;
  const std::uint64_t offered = buffer.mDataByteSize / frameBytes;
  const std::uint64_t m = RiservaSpazio(ring, offered);
  const auto* src = static_cast<const float*>(buffer.mData);
  PerOgniTratto(ring, CasellaDiScrittura(ring), m,
                [&](std::uint64_t frame0, std::uint64_t slot, std::uint64_t count) {
    std::memcpy(ring.samples + slot * ring.channels, src + frame0 * ring.channels,
                count * frameBytes);
  });
  PubblicaScritti(ring, m);
  ctx.frameCount.fetch_add(offered, std::memory_order_relaxed);
}

void CopiaPiuBuffer(IOProcContext& ctx, const BufferTap& input) {
  RingBuffer& ring = *ctx.ring;
  const AudioBuffer* buffers = input.buffers;
  const std::uint64_t channels = ring.channels;
  const std::uint64_t firstCount =
      buffers[0].mNumberChannels != 0 ? buffers[0].mNumberChannels : ctx.channels;
  if (firstCount == 0) return;
  const std::uint64_t offered = buffers[0].mDataByteSize / (firstCount * kBytePerCampione);
  const std::uint64_t m = RiservaSpazio(ring, offered);
  PerOgniTratto(ring, CasellaDiScrittura(ring), m,
                [&](std::uint64_t frame0, std::uint64_t slot, std::uint64_t count) {
    float* dst = ring.samples + slot * channels;
    std::uint64_t k = 0;  // first ring channel this buffer fills
    for (std::uint32_t b = 0; b < input.count && k < channels; ++b) {
      const AudioBuffer& buffer = buffers[b];
      const std::uint64_t own = buffer.mNumberChannels != 0 ? buffer.mNumberChannels : 1;
      const std::uint64_t ownFrames = buffer.mData == nullptr
                                          ? 0
                                          : buffer.mDataByteSize / (own * kBytePerCampione);
      const auto* src = static_cast<const float*>(buffer.mData);
      const std::uint64_t take = own < channels - k ? own : channels - k;
      for (std::uint64_t f = 0; f < count; ++f) {
        const std::uint64_t frame = frame0 + f;
        float* out = dst + f * channels + k;
        if (frame < ownFrames) {
          std::memcpy(out, src + frame * own, take * kBytePerCampione);
        } else {
          for (std::uint64_t j = 0; j < take; ++j) out[j] = 0.0f;
        }
      }
      k += take;
    }
    for (std::uint64_t f = 0; f < count && k < channels; ++f) {
      for (std::uint64_t c = k; c < channels; ++c) dst[f * channels + c] = 0.0f;
    }
  });
  PubblicaScritti(ring, m);
  ctx.frameCount.fetch_add(offered, std::memory_order_relaxed);
}

}  // namespace

void IOProcContextInit(IOProcContext& ctx, RingBuffer& ring, bool planar) {
  ctx.ring = &ring;
  ctx.channels = ring.channels;
  ctx.planar = planar;
  ctx.primoBufferTap = 0;
  ctx.callbackCount.store(0, std::memory_order_relaxed);
  ctx.frameCount.store(0, std::memory_order_relaxed);
  ctx.callbackConSuono.store(0, std::memory_order_relaxed);
}

piattaforma::OSStatus CaptorioIOProc(piattaforma::AudioObjectID, const piattaforma::AudioTimeStamp*,
                                const piattaforma::AudioBufferList* input,
                                const piattaforma::AudioTimeStamp*, piattaforma::AudioBufferList*,
                                const piattaforma::AudioTimeStamp*, void* clientData) {
  auto* ctx = static_cast<IOProcContext*>(clientData);
  if (ctx == nullptr) return piattaforma::kNoError;
  ctx->callbackCount.fetch_add(1, std::memory_order_relaxed);
  if (input == nullptr || input->mNumberBuffers <= ctx->primoBufferTap) {
    return piattaforma::kNoError;
  }
  const BufferTap tap{input->mBuffers + ctx->primoBufferTap,
                      input->mNumberBuffers - ctx->primoBufferTap};
  const AudioBuffer& first = tap.buffers[0];
  if (first.mData == nullptr || first.mDataByteSize == 0) return piattaforma::kNoError;
  if (ctx->ring == nullptr || ctx->ring->samples == nullptr || ctx->ring->channels == 0) {
    return piattaforma::kNoError;
  }
  if (ctx->planar) {
    CopiaPlanare(*ctx, tap);
  } else if (tap.count == 1) {
    CopiaInterleaved(*ctx, first);
  } else {
    CopiaPiuBuffer(*ctx, tap);
  }
  // Looked at after the copy, so frames the ring had no room for count too.
  if (ContieneSuono(*ctx, tap)) ctx->callbackConSuono.fetch_add(1, std::memory_order_relaxed);
  return piattaforma::kNoError;
}

}  // namespace captorio
