// What an IO proc receives: buffers of what the Mac is playing, in a tap's
// format. Interleaved formats get one buffer with every channel;
// non-interleaved ones one buffer per channel. Float formats carry the sound
// (silence, sine, a looped 32-bit float WAV file, the counting signal);
// other formats only get buffers of the right size, filled with zeros, since
// they serve the paths where a program refuses them.
//
// Not thread-safe: one generator per thread that delivers audio.
#ifndef SIMMAC_AUDIO_GENERATORE_AUDIO_H_
#define SIMMAC_AUDIO_GENERATORE_AUDIO_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/ciclo_io.h"
#include "piattaforma/audio.h"
#include "simmac/stato_audio.h"

namespace simmac {

struct WavFloat {
  std::uint32_t channels = 0;
  double sampleRate = 0;
  std::vector<float> samples;  // interleaved
};
// Reads a 32-bit float WAV file; absent when it is not one.
[[nodiscard]] std::optional<WavFloat> LoadFloatWav(const std::string& path);

class GeneratoreAudio {
 public:
  // `firstFrame` is the index of the first frame since the tap's creation.
  // `ricampionaWav`: a WAV file of another rate is played at its own speed
  // (linear interpolation to the format's rate), as the system mixes it;
  // otherwise its frames are delivered one for one. The returned list lives
  // until the next call.
  const piattaforma::AudioBufferList* Generate(const SimRiproduzione& riproduzione,
                                  const piattaforma::AudioStreamBasicDescription& format,
                                  std::uint64_t firstFrame, std::uint32_t frames,
                                  bool ricampionaWav = false);
  // Zeroed buffers of `channels` interleaved floats (a device's own input or
  // output); lives until the next call of this function.
  piattaforma::AudioBufferList* Silence(std::uint32_t channels, std::uint32_t frames);

  // The whole input of one cycle of a device: its sub-devices' input streams
  // (a microphone hearing a quiet 1 kHz tone), then its tap's buffers, or,
  // without a tap, its own silent input. `hostNs` is the cycle's time, for
  // the zeros fault. Lives until the next call of this function.
  const piattaforma::AudioBufferList* Input(const CicloIO& cycle, std::uint64_t firstFrame,
                               std::uint32_t frames, std::int64_t hostNs);
  // `input` as an IO proc with that stream usage sees it: streams switched
  // off come as buffers with null data. Lives until the next call of this
  // function (or is `input` itself).
  const piattaforma::AudioBufferList* ForUsage(const piattaforma::AudioBufferList* input, const CicloIO& cycle,
                                  const std::vector<std::uint8_t>& usage);

 private:
  piattaforma::AudioBufferList* Layout(std::vector<std::uint64_t>& listMemory,
                          std::vector<std::uint8_t>& dataMemory, std::uint32_t buffers,
                          std::uint32_t channelsPerBuffer, std::uint32_t bytesPerBuffer);
  const WavFloat* Wav(const std::string& path);

  std::vector<std::uint64_t> list_, silenceList_, inputList_, usageList_;
  std::vector<std::uint8_t> data_, silenceData_, subData_;
  std::map<std::string, std::optional<WavFloat>> wavs_;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_GENERATORE_AUDIO_H_
