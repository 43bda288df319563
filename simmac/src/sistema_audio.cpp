// The audio system of this machine, chosen once per process.
#include <cstdlib>

#include "simmac/audio.h"
#include "simmac/mac_in_memoria.h"

namespace simmac {

namespace {

// Without macOS there is no audio server: no devices, no processes, no
// version; the system object still answers with empty lists.
MacAudioState SenzaMacOS() {
  MacAudioState s;
  s.version.reset();
  return s;
}

}  // namespace

Audio& SystemAudio() {
  static Audio* audio = new MacInMemoria(SenzaMacOS());  // lives until the process ends
  return *audio;
}

}  // namespace simmac
