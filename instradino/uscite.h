// The Mac's audio output devices as instradino sees them, read through the
// audio object model. Unreadable properties never fail a call: a device
// whose output streams or name cannot be read is left out, a list that
// cannot be read is empty, a default that cannot be read is 0.
#ifndef INSTRADINO_USCITE_H_
#define INSTRADINO_USCITE_H_

#include <string>
#include <vector>

#include "piattaforma/audio.h"

namespace instradino {

struct Uscita {
  piattaforma::AudioObjectID id = 0;
  std::string nome;  // as the system reports it
  bool operator==(const Uscita&) const = default;
};

// The current default output device; 0 when it cannot be read.
[[nodiscard]] piattaforma::AudioObjectID defaultUscita(piattaforma::Audio& audio);

// The devices with output streams and a readable name, in the system's order.
[[nodiscard]] std::vector<Uscita> dispositiviUscita(piattaforma::Audio& audio);

// Makes `id` the default output device; the system's status (0 = done).
[[nodiscard]] piattaforma::OSStatus ImpostaDefaultUscita(piattaforma::Audio& audio,
                                                         piattaforma::AudioObjectID id);

}  // namespace instradino

#endif  // INSTRADINO_USCITE_H_
