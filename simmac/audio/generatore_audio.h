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

struct WavVirgolaMobile {
  std::uint32_t canali = 0;
  double frequenza = 0;
  std::vector<float> campioni;  // interleaved
};
// Reads a 32-bit float WAV file; absent when it is not one.
[[nodiscard]] std::optional<WavVirgolaMobile> CaricaWavVirgolaMobile(const std::string& percorso);

class GeneratoreAudio {
 public:
  // `primoFrame` is the index of the first frame since the tap's creation.
  // `ricampionaWav`: a WAV file of another rate is played at its own speed
  // (linear interpolation to the format's rate), as the system mixes it;
  // otherwise its frames are delivered one for one. The returned list lives
  // until the next call.
  const piattaforma::AudioBufferList* Genera(const SimRiproduzione& riproduzione,
                                  const piattaforma::AudioStreamBasicDescription& formato,
                                  std::uint64_t primoFrame, std::uint32_t frames,
                                  bool ricampionaWav = false);
  // Zeroed buffers of `canali` interleaved floats (a device's own input or
  // output); lives until the next call of this function.
  piattaforma::AudioBufferList* Silenzio(std::uint32_t canali, std::uint32_t frames);

  // The whole input of one cycle of a device: its sub-devices' input streams
  // (a microphone hearing a quiet 1 kHz tone), then its tap's buffers, or,
  // without a tap, its own silent input. `orarioNs` is the cycle's time, for
  // the zeros fault. Lives until the next call of this function.
  const piattaforma::AudioBufferList* Ingresso(const CicloIO& ciclo, std::uint64_t primoFrame,
                               std::uint32_t frames, std::int64_t orarioNs);
  // `ingresso` as an IO proc with that stream usage sees it: streams switched
  // off come as buffers with null data. Lives until the next call of this
  // function (or is `ingresso` itself).
  const piattaforma::AudioBufferList* PerUso(const piattaforma::AudioBufferList* ingresso,
                                             const CicloIO& ciclo,
                                             const std::vector<std::uint8_t>& uso);

 private:
  piattaforma::AudioBufferList* Disponi(std::vector<std::uint64_t>& memoriaLista,
                          std::vector<std::uint8_t>& memoriaDati, std::uint32_t nBuffer,
                          std::uint32_t canaliPerBuffer, std::uint32_t bytePerBuffer);
  const WavVirgolaMobile* Wav(const std::string& percorso);

  std::vector<std::uint64_t> lista_, listaSilenzio_, listaIngresso_, listaUso_;
  std::vector<std::uint8_t> dati_, datiSilenzio_, datiSotto_;
  std::map<std::string, std::optional<WavVirgolaMobile>> wavs_;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_GENERATORE_AUDIO_H_
