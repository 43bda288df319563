#include "audio/generatore_audio.h"

#include <cmath>
#include <cstring>
#include "piattaforma/file_intero.h"
#include <numbers>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kWaveFloat = 3;
constexpr std::uint16_t kWaveExtensible = 0xFFFE;

}  // namespace

std::optional<WavVirgolaMobile> CaricaWavVirgolaMobile(const std::string& path) {
  std::optional<std::string> text = piattaforma::LeggiFileIntero(path);
  if (!text) return std::nullopt;
  std::vector<std::uint8_t> bytes(text->begin(), text->end());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WavVirgolaMobile wav;
  bool formatoValido = false;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + pos;
    std::uint64_t size = U32(chunk + 4);
    std::size_t body = pos + 8;
    if (body + size > bytes.size()) size = bytes.size() - body;  // a truncated last chunk
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      std::uint16_t tag = U16(bytes.data() + body);
      if (tag == kWaveExtensible && size >= 26) tag = U16(bytes.data() + body + 24);
      wav.channels = U16(bytes.data() + body + 2);
      wav.sampleRate = U32(bytes.data() + body + 4);
      formatoValido = tag == kWaveFloat && U16(bytes.data() + body + 14) == 32 && wav.channels > 0;
    } else if (std::memcmp(chunk, "data", 4) == 0 && formatoValido) {
      std::size_t count = size / 4 / wav.channels * wav.channels;
      wav.samples.resize(count);
      if (count) std::memcpy(wav.samples.data(), bytes.data() + body, count * 4);
      if (wav.samples.empty()) return std::nullopt;
      return wav;
    }
    pos = body + size + (size & 1);
  }
  return std::nullopt;
}

AudioBufferList* GeneratoreAudio::Disponi(std::vector<std::uint64_t>& memoriaLista,
                                          std::vector<std::uint8_t>& memoriaDati,
                                          std::uint32_t buffers, std::uint32_t canaliPerBuffer,
                                          std::uint32_t bytePerBuffer) {
  memoriaLista.assign((BufferListBytes(buffers) + 7) / 8, 0);
  memoriaDati.assign(static_cast<std::size_t>(buffers) * bytePerBuffer, 0);
  auto* list = reinterpret_cast<AudioBufferList*>(memoriaLista.data());
  list->mNumberBuffers = buffers;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    list->mBuffers[b].mNumberChannels = canaliPerBuffer;
    list->mBuffers[b].mDataByteSize = bytePerBuffer;
    list->mBuffers[b].mData = memoriaDati.data() + static_cast<std::size_t>(b) * bytePerBuffer;
  }
  return list;
}

const WavVirgolaMobile* GeneratoreAudio::Wav(const std::string& path) {
  auto it = wavs_.find(path);
  if (it == wavs_.end()) it = wavs_.emplace(path, CaricaWavVirgolaMobile(path)).first;
  return it->second ? &*it->second : nullptr;
}

AudioBufferList* GeneratoreAudio::Silenzio(std::uint32_t channels, std::uint32_t frames) {
  return Disponi(listaSilenzio_, datiSilenzio_, channels ? 1 : 0, channels, channels * frames * 4);
}

const AudioBufferList* GeneratoreAudio::Genera(const SimRiproduzione& riproduzione,
                                               const AudioStreamBasicDescription& format,
                                               std::uint64_t primoFrame, std::uint32_t frames,
                                               bool ricampionaWav) {
  const std::uint32_t channels = format.mChannelsPerFrame;
  const bool planar = format.mFormatFlags & kFormatFlagIsNonInterleaved;
  const bool isFloat = format.mFormatID == kAudioFormatLinearPCM &&
                       (format.mFormatFlags & kFormatFlagIsFloat) && format.mBitsPerChannel == 32;
  std::uint32_t bytePerCampione = format.mBitsPerChannel / 8;
  if (bytePerCampione == 0) bytePerCampione = 4;
  const std::uint32_t buffers = channels == 0 ? 0 : planar ? channels : 1;
  const std::uint32_t canaliDelBuffer = planar ? 1 : channels;
  AudioBufferList* list = Disponi(lista_, dati_, buffers, canaliDelBuffer, frames * canaliDelBuffer * bytePerCampione);
  if (!isFloat || buffers == 0 || riproduzione.tipo == SimRiproduzione::Tipo::kSilenzio) return list;

  const WavVirgolaMobile* wav = riproduzione.tipo == SimRiproduzione::Tipo::kWav ? Wav(riproduzione.percorsoWav) : nullptr;
  if (riproduzione.tipo == SimRiproduzione::Tipo::kWav && !wav) return list;  // unreadable: silence
  auto sample = [&](std::uint64_t frame, std::uint32_t channel) -> float {
    switch (riproduzione.tipo) {
      case SimRiproduzione::Tipo::kSinusoide: {
        double rate = format.mSampleRate > 0 ? format.mSampleRate : 48000;
        // Phase from the frame index modulo the period keeps it exact on long runs.
        double t = static_cast<double>(frame) / rate;
        return static_cast<float>(riproduzione.ampiezza *
                                  std::sin(2 * std::numbers::pi * std::fmod(riproduzione.frequenza * t, 1.0)));
      }
      case SimRiproduzione::Tipo::kWav: {
        std::uint64_t wavFrames = wav->samples.size() / wav->channels;
        auto at = [&](std::uint64_t f) {
          return wav->samples[(f % wavFrames) * wav->channels + channel % wav->channels];
        };
        const double rate = format.mSampleRate > 0 ? format.mSampleRate : 48000;
        if (!ricampionaWav || wav->sampleRate <= 0 || wav->sampleRate == rate) return at(frame);
        // The position in the file, from the frame index so it stays exact on long runs.
        const long double position = static_cast<long double>(frame) * wav->sampleRate / rate;
        const auto before = static_cast<std::uint64_t>(position);
        const auto weight = static_cast<float>(position - static_cast<long double>(before));
        return at(before) + weight * (at(before + 1) - at(before));
      }
      case SimRiproduzione::Tipo::kConteggio: return CampioneConteggio(frame, channel);
      case SimRiproduzione::Tipo::kSilenzio: break;
    }
    return 0.0f;
  };
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      float v = sample(primoFrame + f, c);
      auto* out = static_cast<float*>(list->mBuffers[planar ? c : 0].mData);
      out[planar ? f : static_cast<std::size_t>(f) * channels + c] = v;
    }
  }
  return list;
}

const AudioBufferList* GeneratoreAudio::Ingresso(const CicloIO& cycle, std::uint64_t primoFrame,
                                                 std::uint32_t frames, std::int64_t orarioNs) {
  if (!cycle.tap) return Silenzio(cycle.canaliIngresso, frames);
  const bool zeri = cycle.zeri && orarioNs >= cycle.zeri->daNs && orarioNs < cycle.zeri->finoNs;
  const AudioBufferList* tap =
      Genera(zeri ? SimRiproduzione{} : cycle.riproduzione, cycle.format, primoFrame, frames, cycle.ricampionaWav);
  if (cycle.flussiSotto.empty()) return tap;

  const auto subs = static_cast<std::uint32_t>(cycle.flussiSotto.size());
  const std::uint32_t buffers = subs + tap->mNumberBuffers;
  std::size_t campioniSotto = 0;
  for (std::uint32_t channels : cycle.flussiSotto) campioniSotto += static_cast<std::size_t>(channels) * frames;
  datiSotto_.assign(campioniSotto * sizeof(float), 0);
  listaIngresso_.assign((BufferListBytes(buffers) + 7) / 8, 0);
  auto* list = reinterpret_cast<AudioBufferList*>(listaIngresso_.data());
  list->mNumberBuffers = buffers;
  const double rate = cycle.rate > 0 ? cycle.rate : 48000;
  auto* samples = reinterpret_cast<float*>(datiSotto_.data());
  for (std::uint32_t b = 0; b < subs; ++b) {
    const std::uint32_t channels = cycle.flussiSotto[b];
    for (std::uint32_t f = 0; f < frames; ++f) {
      double t = static_cast<double>(primoFrame + f) / rate;
      auto v = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * std::fmod(1000 * t, 1.0)));
      for (std::uint32_t c = 0; c < channels; ++c) samples[static_cast<std::size_t>(f) * channels + c] = v;
    }
    list->mBuffers[b] = {channels, frames * channels * 4, samples};
    samples += static_cast<std::size_t>(channels) * frames;
  }
  for (std::uint32_t b = 0; b < tap->mNumberBuffers; ++b) list->mBuffers[subs + b] = tap->mBuffers[b];
  return list;
}

const AudioBufferList* GeneratoreAudio::PerUso(const AudioBufferList* input, const CicloIO& cycle,
                                               const std::vector<std::uint8_t>& usage) {
  bool tuttiAccesi = true;
  for (std::uint8_t on : usage) tuttiAccesi = tuttiAccesi && on;
  if (tuttiAccesi || !input) return input;
  listaUso_.assign((BufferListBytes(input->mNumberBuffers) + 7) / 8, 0);
  auto* list = reinterpret_cast<AudioBufferList*>(listaUso_.data());
  list->mNumberBuffers = input->mNumberBuffers;
  const auto subs = static_cast<std::uint32_t>(cycle.flussiSotto.size());
  for (std::uint32_t b = 0; b < input->mNumberBuffers; ++b) {
    // One buffer per sub-device stream; the device's own stream (its tap's,
    // or its own input) may span several buffers.
    const std::size_t stream = b < subs ? b : subs;
    list->mBuffers[b] = input->mBuffers[b];
    if (stream < usage.size() && !usage[stream]) {
      list->mBuffers[b].mData = nullptr;
      list->mBuffers[b].mDataByteSize = 0;
    }
  }
  return list;
}

}  // namespace simmac
