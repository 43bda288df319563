/*
 * Produces the buffer lists handed to IO procs. CaricaWavVirgolaMobile walks a RIFF file's chunks
 * for a 32-bit float format and its data. Genera lays out buffers for a tap format through Disponi
 * and, for float formats only, fills them sample by sample from the playback kind. Ingresso puts
 * the sub-devices' tone streams before the tap's buffers, and PerUso blanks the streams an IO proc
 * switched off. Each result lives in member vectors reused by the next call of the same function,
 * and Ingresso's list points into Genera's or Silenzio's storage, so it stays valid only until
 * those run again.
 */
#include "audio/generatore_audio.h"

#include <cmath>
#include <cstring>
#include "piattaforma/file_intero.h"
#include <numbers>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Little-endian reads, as RIFF stores its fields; the top byte is widened first so that shifting
// it by 24 cannot overflow a signed int.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kWaveFloat = 3;
// With this tag the real tag is read from the extension, two bytes at offset 24 of the fmt chunk,
// and checked instead.
constexpr std::uint16_t kWaveExtensible = 0xFFFE;

}  // namespace

std::optional<WavVirgolaMobile> CaricaWavVirgolaMobile(const std::string& percorso) {
  std::optional<std::string> testo = piattaforma::LeggiFileIntero(percorso);
  if (!testo) return std::nullopt;
  std::vector<std::uint8_t> byte(testo->begin(), testo->end());
  if (byte.size() < 12 || std::memcmp(byte.data(), "RIFF", 4) != 0 ||
      std::memcmp(byte.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WavVirgolaMobile wav;
  bool formatoValido = false;
  std::size_t pos = 12;
  // Chunks follow the 12-byte RIFF header, each with a 4-byte id and a 4-byte little-endian size;
  // the walk stops once fewer than 8 bytes remain for a header.
  while (pos + 8 <= byte.size()) {
    const std::uint8_t* pezzo = byte.data() + pos;
    std::uint64_t size = U32(pezzo + 4);
    std::size_t corpo = pos + 8;
    if (corpo + size > byte.size()) size = byte.size() - corpo;  // a truncated last chunk
    // A fmt chunk shorter than 16 bytes is skipped and leaves any earlier format in force; a later
    // valid-sized fmt chunk replaces the earlier one.
    if (std::memcmp(pezzo, "fmt ", 4) == 0 && size >= 16) {
      std::uint16_t etichetta = U16(byte.data() + corpo);
      if (etichetta == kWaveExtensible && size >= 26) etichetta = U16(byte.data() + corpo + 24);
      wav.canali = U16(byte.data() + corpo + 2);
      wav.frequenza = U32(byte.data() + corpo + 4);
      // The format is valid only for the float tag, 32 bits per sample (offset 14) and at least
      // one channel; a data chunk met before a valid fmt is skipped.
      formatoValido =
          etichetta == kWaveFloat && U16(byte.data() + corpo + 14) == 32 && wav.canali > 0;
    } else if (std::memcmp(pezzo, "data", 4) == 0 && formatoValido) {
      // Only whole frames are kept: 28 bytes of stereo give 28/4 = 7 floats, then 7/2*2 = 6
      // samples.
      std::size_t quanti = size / 4 / wav.canali * wav.canali;
      wav.campioni.resize(quanti);
      if (quanti) std::memcpy(wav.campioni.data(), byte.data() + corpo, quanti * 4);
      // A data chunk without one whole frame makes the file unreadable, which keeps the frame
      // count used as a modulus in Genera above zero.
      if (wav.campioni.empty()) return std::nullopt;
      return wav;
    }
    // Chunks are padded to an even size, so an odd size skips one more byte.
    pos = corpo + size + (size & 1);
  }
  return std::nullopt;
}

AudioBufferList* GeneratoreAudio::Disponi(std::vector<std::uint64_t>& memoriaLista,
                                          std::vector<std::uint8_t>& memoriaDati,
                                          std::uint32_t nBuffer, std::uint32_t canaliPerBuffer,
                                          std::uint32_t bytePerBuffer) {
  // The list is held in 64-bit words so the AudioBufferList and its pointers are 8-byte aligned;
  // the byte count is rounded up to whole words.
  memoriaLista.assign((BufferListBytes(nBuffer) + 7) / 8, 0);
  // Data is zeroed on every call; this is the silence returned for non-float formats and silent
  // playback.
  memoriaDati.assign(static_cast<std::size_t>(nBuffer) * bytePerBuffer, 0);
  auto* lista = reinterpret_cast<AudioBufferList*>(memoriaLista.data());
  lista->mNumberBuffers = nBuffer;
  // Buffer b gets the b-th slice of bytePerBuffer bytes; with nBuffer zero the list has no buffers
  // and the data is empty.
  for (std::uint32_t b = 0; b < nBuffer; ++b) {
    lista->mBuffers[b].mNumberChannels = canaliPerBuffer;
    lista->mBuffers[b].mDataByteSize = bytePerBuffer;
    lista->mBuffers[b].mData = memoriaDati.data() + static_cast<std::size_t>(b) * bytePerBuffer;
  }
  return lista;
}

const WavVirgolaMobile* GeneratoreAudio::Wav(const std::string& percorso) {
  auto it = wavs_.find(percorso);
  // A failed load is cached as empty too, so an unreadable file is read only once per generator.
  if (it == wavs_.end()) it = wavs_.emplace(percorso, CaricaWavVirgolaMobile(percorso)).first;
  return it->second ? &*it->second : nullptr;
}

AudioBufferList* GeneratoreAudio::Silenzio(std::uint32_t canali, std::uint32_t frames) {
  // One interleaved buffer of 4-byte floats, or no buffer for zero channels; for example, 2
  // channels and 512 frames give 4096 bytes.
  return Disponi(listaSilenzio_, datiSilenzio_, canali ? 1 : 0, canali, canali * frames * 4);
}

const AudioBufferList* GeneratoreAudio::Genera(const SimRiproduzione& riproduzione,
                                               const AudioStreamBasicDescription& formato,
                                               std::uint64_t primoFrame, std::uint32_t frames,
                                               bool ricampionaWav) {
  const std::uint32_t canali = formato.mChannelsPerFrame;
  const bool planare = formato.mFormatFlags & kFormatFlagIsNonInterleaved;
  const bool virgolaMobile = formato.mFormatID == kAudioFormatLinearPCM &&
                       (formato.mFormatFlags & kFormatFlagIsFloat) && formato.mBitsPerChannel == 32;
  std::uint32_t bytePerCampione = formato.mBitsPerChannel / 8;
  // A zero bit depth still gets 4-byte samples, so the buffers are not empty.
  if (bytePerCampione == 0) bytePerCampione = 4;
  // Non-interleaved formats get one buffer per channel: stereo non-interleaved 32-bit at 512
  // frames gives 2 buffers of 2048 bytes, and the interleaved form gives 1 buffer of 4096.
  const std::uint32_t nBuffer = canali == 0 ? 0 : planare ? canali : 1;
  const std::uint32_t canaliDelBuffer = planare ? 1 : canali;
  AudioBufferList* lista =
      Disponi(lista_, dati_, nBuffer, canaliDelBuffer, frames * canaliDelBuffer * bytePerCampione);
  // Non-float formats and silence return the zeroed buffers as laid out.
  if (!virgolaMobile || nBuffer == 0 || riproduzione.tipo == SimRiproduzione::Tipo::kSilenzio)
    return lista;

  const WavVirgolaMobile* wav =
      riproduzione.tipo == SimRiproduzione::Tipo::kWav ? Wav(riproduzione.percorsoWav) : nullptr;
  if (riproduzione.tipo == SimRiproduzione::Tipo::kWav && !wav)
    return lista;  // unreadable: silence
  auto campione = [&](std::uint64_t frame, std::uint32_t canale) -> float {
    switch (riproduzione.tipo) {
      case SimRiproduzione::Tipo::kSinusoide: {
        // A rate of zero or less falls back to 48000 Hz, so the time stays finite.
        double frequenza = formato.mSampleRate > 0 ? formato.mSampleRate : 48000;
        // Phase from the frame index modulo the period keeps it exact on long runs.
        double t = static_cast<double>(frame) / frequenza;
        return static_cast<float>(riproduzione.ampiezza *
                                  std::sin(2 * std::numbers::pi * std::fmod(riproduzione.frequenza * t, 1.0)));
      }
      case SimRiproduzione::Tipo::kWav: {
        // The WAV loops: frame f reads file frame f modulo its frame count, and a channel beyond
        // the file's wraps round its channels, so a mono file feeds every channel.
        std::uint64_t frameWav = wav->campioni.size() / wav->canali;
        auto at = [&](std::uint64_t f) {
          return wav->campioni[(f % frameWav) * wav->canali + canale % wav->canali];
        };
        const double frequenza = formato.mSampleRate > 0 ? formato.mSampleRate : 48000;
        // Without resampling, or when the file's rate is unknown or equal to the format's, frames
        // pass one for one.
        if (!ricampionaWav || wav->frequenza <= 0 || wav->frequenza == frequenza) return at(frame);
        // The position in the file, from the frame index so it stays exact on long runs.
        const long double posizione = static_cast<long double>(frame) * wav->frequenza / frequenza;
        // Linear interpolation between neighbouring file frames: a 44100 Hz file at 48000 Hz puts
        // frame 100 at 91.875, mixing frames 91 and 92 with weight 0.875; the modulo in `at` wraps
        // frame prima+1 past the end.
        const auto prima = static_cast<std::uint64_t>(posizione);
        const auto peso = static_cast<float>(posizione - static_cast<long double>(prima));
        return at(prima) + peso * (at(prima + 1) - at(prima));
      }
      case SimRiproduzione::Tipo::kConteggio: return CampioneConteggio(frame, canale);
      case SimRiproduzione::Tipo::kSilenzio: break;
    }
    return 0.0f;
  };
  // Planar output writes sample f of channel c into that channel's own buffer; interleaved output
  // writes it at f*canali+c in the single buffer.
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < canali; ++c) {
      float v = campione(primoFrame + f, c);
      auto* out = static_cast<float*>(lista->mBuffers[planare ? c : 0].mData);
      out[planare ? f : static_cast<std::size_t>(f) * canali + c] = v;
    }
  }
  return lista;
}

const AudioBufferList* GeneratoreAudio::Ingresso(const CicloIO& ciclo, std::uint64_t primoFrame,
                                                 std::uint32_t frames, std::int64_t orarioNs) {
  if (!ciclo.tap) return Silenzio(ciclo.canaliIngresso, frames);
  // The zeros fault applies while the cycle time lies in [daNs, finoNs); during it a
  // default-constructed playback replaces the configured one.
  const bool inZeri = ciclo.zeri && orarioNs >= ciclo.zeri->daNs && orarioNs < ciclo.zeri->finoNs;
  const AudioBufferList* tap = Genera(inZeri ? SimRiproduzione{} : ciclo.riproduzione,
                                      ciclo.formato, primoFrame, frames, ciclo.ricampionaWav);
  // Without sub-device streams, the tap's list is returned as it is.
  if (ciclo.flussiSotto.empty()) return tap;

  const auto sotto = static_cast<std::uint32_t>(ciclo.flussiSotto.size());
  // Sub-device streams come first, one interleaved buffer each, followed by every tap buffer.
  const std::uint32_t nBuffer = sotto + tap->mNumberBuffers;
  std::size_t campioniSotto = 0;
  for (std::uint32_t canali : ciclo.flussiSotto)
    campioniSotto += static_cast<std::size_t>(canali) * frames;
  datiSotto_.assign(campioniSotto * sizeof(float), 0);
  listaIngresso_.assign((BufferListBytes(nBuffer) + 7) / 8, 0);
  auto* lista = reinterpret_cast<AudioBufferList*>(listaIngresso_.data());
  lista->mNumberBuffers = nBuffer;
  // Sub-device streams follow the clock device's rate, not the tap's, with the same 48000 Hz
  // fallback.
  const double frequenza = ciclo.frequenza > 0 ? ciclo.frequenza : 48000;
  auto* campioni = reinterpret_cast<float*>(datiSotto_.data());
  for (std::uint32_t b = 0; b < sotto; ++b) {
    const std::uint32_t canali = ciclo.flussiSotto[b];
    for (std::uint32_t f = 0; f < frames; ++f) {
      double t = static_cast<double>(primoFrame + f) / frequenza;
      // Each stream carries a 1 kHz sine at amplitude 0.1, with the same value in every channel of
      // a frame; the phase comes from the device's frame index, so successive cycles join.
      auto v = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * std::fmod(1000 * t, 1.0)));
      for (std::uint32_t c = 0; c < canali; ++c)
        campioni[static_cast<std::size_t>(f) * canali + c] = v;
    }
    lista->mBuffers[b] = {canali, frames * canali * 4, campioni};
    // Moves past this stream's canali*frames floats to the next stream's slice.
    campioni += static_cast<std::size_t>(canali) * frames;
  }
  for (std::uint32_t b = 0; b < tap->mNumberBuffers; ++b)
    lista->mBuffers[sotto + b] = tap->mBuffers[b];
  return lista;
}

const AudioBufferList* GeneratoreAudio::PerUso(const AudioBufferList* ingresso,
                                               const CicloIO& ciclo,
                                               const std::vector<std::uint8_t>& uso) {
  bool tuttiAccesi = true;
  // An empty usage, or one whose flags are all non-zero, counts as all on, and the input list
  // itself is returned.
  for (std::uint8_t acceso : uso) tuttiAccesi = tuttiAccesi && acceso;
  if (tuttiAccesi || !ingresso) return ingresso;
  listaUso_.assign((BufferListBytes(ingresso->mNumberBuffers) + 7) / 8, 0);
  auto* lista = reinterpret_cast<AudioBufferList*>(listaUso_.data());
  lista->mNumberBuffers = ingresso->mNumberBuffers;
  const auto sotto = static_cast<std::uint32_t>(ciclo.flussiSotto.size());
  for (std::uint32_t b = 0; b < ingresso->mNumberBuffers; ++b) {
    // One buffer per sub-device stream; the device's own stream (its tap's,
    // or its own input) may span several buffers.
    const std::size_t flusso = b < sotto ? b : sotto;
    lista->mBuffers[b] = ingresso->mBuffers[b];
    // Every buffer past the sub-device streams maps to stream index sotto, so one off flag blanks
    // all of the device's own buffers. For example, two sub-device streams plus a stereo planar
    // tap map buffers 0 and 1 to streams 0 and 1, and buffers 2 and 3 both to stream 2. A stream
    // with no flag stays on.
    if (flusso < uso.size() && !uso[flusso]) {
      lista->mBuffers[b].mData = nullptr;
      lista->mBuffers[b].mDataByteSize = 0;
    }
  }
  return lista;
}

}  // namespace simmac
