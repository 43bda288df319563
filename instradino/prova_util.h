// Helpers shared by instradino's tests: simulated Macs built in code.
#ifndef INSTRADINO_PROVA_UTIL_H_
#define INSTRADINO_PROVA_UTIL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "simmac/stato_audio.h"

namespace instradino {

// A device with `ingressi` input and `uscite` output channels (0: no streams
// in that direction); an absent `nome` cannot be read.
inline simmac::SimDispositivo Dispositivo(piattaforma::AudioObjectID id, std::optional<std::string> nome,
                                     std::uint32_t ingressi, std::uint32_t uscite) {
  simmac::SimDispositivo d;
  d.id = id;
  d.uid = "uid-" + std::to_string(id);
  d.name = std::move(nome);
  d.canaliIngresso = ingressi;
  d.canaliUscita = uscite;
  return d;
}

// Speakers (73, the default output), a microphone with input streams only
// (41, the default input) and headphones (80), in that order.
inline simmac::StatoAudioMac MacDiProva() {
  simmac::StatoAudioMac s;
  s.dispositivi = {Dispositivo(73, "MacBook Air Speakers", 0, 2),
               Dispositivo(41, "MacBook Air Microphone", 1, 0),
               Dispositivo(80, "External Headphones", 0, 2)};
  s.defaultInput = 41;
  s.defaultOutput = 73;
  return s;
}

}  // namespace instradino

#endif  // INSTRADINO_PROVA_UTIL_H_
