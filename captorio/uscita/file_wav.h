// The WAV bench's plain logic: the in-memory accumulator of captured frames,
// the level statistics and the 32-bit float WAV file (58-byte header: RIFF,
// an 18-byte "fmt " chunk with format tag 3, a "fact" chunk, then "data").
//
// The size fields of a WAV file are 32-bit: an accumulator never holds more
// frames than MassimoFrameWav allows, so the sizes written are always exact.
#ifndef CAPTORIO_USCITA_FILE_WAV_H_
#define CAPTORIO_USCITA_FILE_WAV_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace captorio {

inline constexpr std::size_t kByteIntestazioneWav = 58;

// Frame-interleaved samples; owned by one thread at a time (the consumer
// until it is joined, then the main thread).
struct WavAccumulator {
  float* samples = nullptr;
  std::uint64_t capacityFrames = 0;
  std::uint64_t frameCount = 0;
  std::uint64_t channels = 0;
};

// The most frames of `channels` whose data (plus the 50 header bytes counted
// in the RIFF size) the 32-bit size fields can describe.
std::uint64_t MassimoFrameWav(std::uint64_t channels);

// Allocates room for `capacityFrames` (at most MassimoFrameWav) frames. False
// when allocation fails.
[[nodiscard]] bool WavAccumulatorInit(WavAccumulator& acc, std::uint64_t capacityFrames,
                                      std::uint64_t channels);
void WavAccumulatorFree(WavAccumulator& acc);

enum class EsitoAggiunta {
  kAggiunti,      // all frames appended
  kMemoriaFinita, // growing failed: frames dropped
  kLimiteWav,     // the file could not describe more: frames dropped
};
// Appends `frames` frames, doubling the capacity as needed (never beyond
// MassimoFrameWav). Frames that cannot be kept are dropped whole.
[[nodiscard]] EsitoAggiunta AccumulaFrame(WavAccumulator& acc, const float* frames,
                                     std::uint64_t count);

struct LivelliWav {
  float picco = 0;   // largest absolute sample
  double rms = 0;    // sqrt(sum of squares / samples)
};
LivelliWav CalcolaLivelli(const WavAccumulator& acc);

// The 58-byte header for `frames` frames of `channels` at `sampleRate`.
std::string IntestazioneWav(std::uint64_t frames, std::uint64_t channels, double sampleRate);

// Writes header and samples to an open file. Short writes are not detected.
void ScriviFileWav(std::FILE* file, const WavAccumulator& acc, double sampleRate);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_FILE_WAV_H_
