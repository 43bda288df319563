// The audio system of this machine, chosen once per process: the shared
// simulated Mac when MAC_SIMULATO names its folder, else a machine without
// macOS.
#include <cstdlib>

#include "condiviso/audio_protetto.h"
#include "piattaforma/audio.h"
#include "simmac/mac_condiviso.h"
#include "simmac/mac_in_memoria.h"
#include "condiviso/vista_audio.h"

namespace piattaforma {

Audio& SystemAudio() {
  // Never destroyed: IO and listener threads may run until the process ends.
  static Audio* audio = []() -> Audio* {
    const char* cartella = std::getenv("MAC_SIMULATO");
    if (cartella && *cartella) {
      Audio* condiviso = simmac::NuovoMacCondiviso(cartella).release();
      return condiviso ? condiviso : &simmac::AudioSempreGuasto();
    }
    try {
      return new simmac::MacInMemoria(simmac::vista::SenzaMacOS());
    } catch (...) {
      return &simmac::AudioSempreGuasto();
    }
  }();
  return *audio;
}

}  // namespace piattaforma
