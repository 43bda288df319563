/*
 * Turns tap frames into the stream's output layout and builds the JSON line that announces it.
 * CanaliUscita picks the output channel count, IntestazioneStream announces it, and ConvertiCanali
 * reshapes each block of frames to match.
 */
#include "uscita/formato_stream.h"

#include <bit>
#include <cstdio>
#include <cstring>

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
  // A result of 128 or more means snprintf truncated the line, so an empty string is returned
  // instead of a cut header.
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
    // Sums are kept in double; a 3-channel frame {1, 5, 3} gives left (1 + 3) / 2 = 2 and right 5.
    double sums[2] = {0, 0};
    std::uint64_t counts[2] = {0, 0};
    for (std::uint64_t c = 0; c < tapChannels; ++c) {
      sums[c % 2] += frame[c];
      ++counts[c % 2];
    }
    const float left = counts[0] > 0 ? static_cast<float>(sums[0] / counts[0]) : 0.0f;
    // With a single tap channel no odd channel exists, so right repeats left.
    const float right = counts[1] > 0 ? static_cast<float>(sums[1] / counts[1]) : left;
    if (outChannels == 1) {
      out[f] = left;
    } else {
      out[f * 2] = left;
      out[f * 2 + 1] = right;
    }
  }
}

}  // namespace captorio
