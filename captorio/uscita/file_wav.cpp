/*
 * Keeps captured float frames in a growable malloc block, measures their peak and RMS, and writes
 * them out as a 32-bit float WAV file. WavAccumulatorInit comes first, AccumulaFrame appends,
 * CalcolaLivelli and ScriviFileWav read, and WavAccumulatorFree releases. MassimoFrameWav bounds
 * every size, so the 32-bit fields that IntestazioneWav fills never wrap.
 */
#include "uscita/file_wav.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace captorio {
namespace {

// Samples reach the file through one fwrite of raw memory, which matches the WAV byte order only
// on little-endian hosts.
static_assert(std::endian::native == std::endian::little,
              "samples are written to the file as they lie in memory");

// The 58 header bytes minus the "RIFF" tag and the size field itself.
constexpr std::uint64_t kByteDopoDimensioneRiff = 50;  // header bytes after the RIFF size field

void Aggiungi32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Aggiungi16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

// With 2 channels: (4294967295 - 50) / 8 = 536870905 frames, whose 4294967240 data bytes plus 50
// still fit in 32 bits.
std::uint64_t MassimoFrameWav(std::uint64_t channels) {
  if (channels == 0) return 0;
  return (std::numeric_limits<std::uint32_t>::max() - kByteDopoDimensioneRiff) / (channels * 4);
}

bool WavAccumulatorInit(WavAccumulator& acc, std::uint64_t capacityFrames,
                        std::uint64_t channels) {
  // The reset comes first, so a failed call leaves an empty accumulator that WavAccumulatorFree
  // can still take.
  acc = WavAccumulator{};
  const std::uint64_t massimo = MassimoFrameWav(channels);
  if (channels == 0 || capacityFrames == 0) return false;
  if (capacityFrames > massimo) capacityFrames = massimo;
  void* memoria = std::malloc(capacityFrames * channels * sizeof(float));
  if (memoria == nullptr) return false;
  acc.samples = static_cast<float*>(memoria);
  acc.capacityFrames = capacityFrames;
  acc.channels = channels;
  return true;
}

void WavAccumulatorFree(WavAccumulator& acc) {
  std::free(acc.samples);
  acc.samples = nullptr;
  acc.capacityFrames = 0;
  acc.frameCount = 0;
}

EsitoAggiunta AccumulaFrame(WavAccumulator& acc, const float* frames,
                                     std::uint64_t count) {
  const std::uint64_t massimo = MassimoFrameWav(acc.channels);
  // Subtracting rather than adding cannot overflow, since frameCount never exceeds massimo; a
  // refused call leaves the accumulator untouched.
  if (count > massimo - acc.frameCount) return EsitoAggiunta::kLimiteWav;
  const std::uint64_t needed = acc.frameCount + count;
  if (needed > acc.capacityFrames) {
    std::uint64_t capacity = acc.capacityFrames == 0 ? 1 : acc.capacityFrames;
    while (capacity < needed) capacity *= 2;
    if (capacity > massimo) capacity = massimo;
    void* memoria = std::realloc(acc.samples, capacity * acc.channels * sizeof(float));
    // realloc keeps the old block when it fails, so the frames held so far survive.
    if (memoria == nullptr) return EsitoAggiunta::kMemoriaFinita;
    acc.samples = static_cast<float*>(memoria);
    acc.capacityFrames = capacity;
  }
  std::memcpy(acc.samples + acc.frameCount * acc.channels, frames,
              count * acc.channels * sizeof(float));
  acc.frameCount = needed;
  return EsitoAggiunta::kAggiunti;
}

LivelliWav CalcolaLivelli(const WavAccumulator& acc) {
  LivelliWav livelli;
  const std::uint64_t total = acc.frameCount * acc.channels;
  // An empty accumulator returns zero peak and RMS rather than dividing by zero.
  if (total == 0) return livelli;
  double somma = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    const float assoluto = std::fabs(acc.samples[i]);
    if (assoluto > livelli.picco) livelli.picco = assoluto;
    somma += static_cast<double>(assoluto) * assoluto;
  }
  livelli.rms = std::sqrt(somma / static_cast<double>(total));
  return livelli;
}

std::string IntestazioneWav(std::uint64_t frames, std::uint64_t channels, double sampleRate) {
  // 32-bit arithmetic on purpose: the fields are 32-bit, and the accumulator
  // never holds more than they can describe.
  const auto k = static_cast<std::uint32_t>(channels);
  const auto f = static_cast<std::uint32_t>(frames);
  // For 1000 stereo frames: 8000 data bytes, so the RIFF size is 8050.
  const std::uint32_t data = f * k * 4;
  std::string h;
  h.reserve(kByteIntestazioneWav);
  h += "RIFF";
  Aggiungi32(h, data + static_cast<std::uint32_t>(kByteDopoDimensioneRiff));
  h += "WAVE";
  h += "fmt ";
  Aggiungi32(h, 18);
  Aggiungi16(h, 3);
  Aggiungi16(h, static_cast<std::uint16_t>(k));
  Aggiungi32(h, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second come from the unrounded rate: 44100.9 Hz mono gives trunc(176403.6) = 176403,
  // not 44100 x 4.
  Aggiungi32(h, static_cast<std::uint32_t>(static_cast<double>(k) * sampleRate * 4));
  Aggiungi16(h, static_cast<std::uint16_t>(k * 4));
  Aggiungi16(h, 32);
  Aggiungi16(h, 0);
  h += "fact";
  Aggiungi32(h, 4);
  Aggiungi32(h, f);
  h += "data";
  Aggiungi32(h, data);
  return h;
}

void ScriviFileWav(std::FILE* file, const WavAccumulator& acc, double sampleRate) {
  const std::string header = IntestazioneWav(acc.frameCount, acc.channels, sampleRate);
  std::fwrite(header.data(), 1, header.size(), file);
  // Zero frames write the header alone, with no fwrite from a possibly null sample pointer.
  if (acc.frameCount > 0) {
    std::fwrite(acc.samples, sizeof(float), acc.frameCount * acc.channels, file);
  }
}

}  // namespace captorio
