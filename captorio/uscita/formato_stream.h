// The stream's wire format on standard output: one ASCII JSON header line
//   {"proto":1,"sampleRate":R,"channels":C,"format":"f32le"}\n
// then an unbroken run of frames, each C little-endian 32-bit floats
// (channel 0 first), R frames per second, until the process ends. C is 1 for
// a mono tap and 2 otherwise: taps of three or more channels are down-mixed
// (left = mean of the even channels, right = mean of the odd ones).
#ifndef CAPTORIO_USCITA_FORMATO_STREAM_H_
#define CAPTORIO_USCITA_FORMATO_STREAM_H_

#include <cstdint>
#include <string>

namespace captorio {

// 1 for a mono tap, else 2.
std::uint64_t CanaliUscita(std::uint64_t tapChannels);

// The header line for `sampleRate` (truncated to an integer) and
// `outChannels`; empty when it does not fit its 128-byte buffer.
[[nodiscard]] std::string IntestazioneStream(double sampleRate, std::uint64_t outChannels);

// Converts `frames` frames of `tapChannels` into `outChannels` (1 or 2);
// identical counts are copied unchanged.
void ConvertiCanali(const float* in, std::uint64_t tapChannels, float* out,
                    std::uint64_t outChannels, std::uint64_t frames);

}  // namespace captorio

#endif  // CAPTORIO_USCITA_FORMATO_STREAM_H_
