// Typed reads of audio object properties over the byte-level interface of
// audio.h: a 32-bit value, a Float64, a list of object ids, a string. One
// place holds the rules every reader needs: a string reference that comes
// back is released on every path, whatever the status; a list is read by
// size and then by data and cut to what was really delivered (a device may
// go between the two calls).
#ifndef PIATTAFORMA_PROPRIETA_H_
#define PIATTAFORMA_PROPRIETA_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "piattaforma/audio.h"

namespace piattaforma {

// The status of the read and, when it delivered a whole value, the value.
// A read may succeed and still deliver nothing (e.g. a null string).
template <typename T>
struct Letto {
  OSStatus stato = kNoError;
  std::optional<T> valore;
};

[[nodiscard]] Letto<std::uint32_t> LeggiU32(Audio& audio, AudioObjectID oggetto,
                                            const PropertyAddress& indirizzo);
[[nodiscard]] Letto<double> LeggiF64(Audio& audio, AudioObjectID oggetto,
                                     const PropertyAddress& indirizzo);
[[nodiscard]] Letto<std::string> LeggiStringa(Audio& audio, AudioObjectID oggetto,
                                              const PropertyAddress& indirizzo);
// An empty list is a value (the property exists and holds nothing).
[[nodiscard]] Letto<std::vector<AudioObjectID>> LeggiIds(Audio& audio, AudioObjectID oggetto,
                                                         const PropertyAddress& indirizzo);

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROPRIETA_H_
