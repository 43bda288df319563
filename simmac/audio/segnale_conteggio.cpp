// The counting signal (see stato_audio.h for the encoding).
#include <cmath>
#include <cstdint>

#include "simmac/stato_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {
constexpr std::uint64_t kFrameLowBits = 20;
constexpr std::uint64_t kFrameLowMask = (std::uint64_t{1} << kFrameLowBits) - 1;
constexpr std::uint32_t kChannels = 16;
constexpr float kScale = 1.0f / 16777216.0f;  // 2^-24
}  // namespace

float CampioneConteggio(std::uint64_t frame, std::uint32_t channel) {
  std::uint32_t code = static_cast<std::uint32_t>((frame & kFrameLowMask) * kChannels +
                                                  channel % kChannels + 1);
  // code <= 2^24 fits a float's significand, and scaling by a power of two
  // is exact.
  float value = static_cast<float>(code) * kScale;
  return (frame >> kFrameLowBits) & 1 ? -value : value;
}

bool DecodificaCampioneConteggio(float value, std::uint64_t* frame, std::uint32_t* channel) {
  if (!std::isfinite(value) || value == 0.0f) return false;
  bool negative = value < 0;
  float magnitude = std::fabs(value);
  if (magnitude > 1.0f) return false;
  float scaled = magnitude * 16777216.0f;
  if (scaled != std::floor(scaled)) return false;
  std::uint32_t code = static_cast<std::uint32_t>(scaled) - 1;
  if (frame) {
    *frame = (code / kChannels) | (negative ? (std::uint64_t{1} << kFrameLowBits) : 0);
  }
  if (channel) *channel = code % kChannels;
  return true;
}

}  // namespace simmac
