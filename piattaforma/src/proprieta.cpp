/*
 * Typed reads of audio object properties through Audio, each returning a Letto that holds the
 * call's status and a value only when the reply is whole. Fixed-size values share one template
 * that accepts a reply only of exactly the type's size; strings come back as a reference that is
 * copied into a std::string and then released; id lists take two calls, size then data, and
 * tolerate a list that grew or shrank between them.
 */
#include "piattaforma/proprieta.h"

#include <algorithm>

namespace piattaforma {
namespace {

template <typename T>
Letto<T> LeggiFisso(Audio& audio, AudioObjectID oggetto, const PropertyAddress& indirizzo) {
  T valore{};
  std::uint32_t dimensione = sizeof valore;
  Letto<T> letto;
  letto.stato = audio.GetPropertyData(oggetto, indirizzo, 0, nullptr, &dimensione, &valore);
  // A 4-byte value read as double comes back with kNoError but dimensione 4, not 8, so valore
  // stays empty.
  if (letto.stato == kNoError && dimensione == sizeof valore) letto.valore = valore;
  return letto;
}

}  // namespace

Letto<std::uint32_t> LeggiU32(Audio& audio, AudioObjectID oggetto,
                              const PropertyAddress& indirizzo) {
  return LeggiFisso<std::uint32_t>(audio, oggetto, indirizzo);
}

Letto<double> LeggiF64(Audio& audio, AudioObjectID oggetto, const PropertyAddress& indirizzo) {
  return LeggiFisso<double>(audio, oggetto, indirizzo);
}

Letto<std::string> LeggiStringa(Audio& audio, AudioObjectID oggetto,
                                const PropertyAddress& indirizzo) {
  StringRef ref = nullptr;
  std::uint32_t dimensione = sizeof ref;
  Letto<std::string> letto;
  letto.stato = audio.GetPropertyData(oggetto, indirizzo, 0, nullptr, &dimensione, &ref);
  if (letto.stato == kNoError && dimensione == sizeof ref && ref != nullptr) {
    letto.valore = StringValue(ref);
  }
  // Ours whenever one came back, even beside an error status.
  ReleaseString(ref);
  return letto;
}

Letto<std::vector<AudioObjectID>> LeggiIds(Audio& audio, AudioObjectID oggetto,
                                           const PropertyAddress& indirizzo) {
  Letto<std::vector<AudioObjectID>> letto;
  std::uint32_t dimensione = 0;
  letto.stato = audio.GetPropertyDataSize(oggetto, indirizzo, 0, nullptr, &dimensione);
  if (letto.stato != kNoError) return letto;
  // The byte size divided by the id size; with 4-byte ids a size of 16 gives 4 slots, and any
  // remainder bytes are dropped.
  std::vector<AudioObjectID> ids(dimensione / sizeof(AudioObjectID));
  // A size of zero skips the data call and yields an empty list with the size call's status.
  if (!ids.empty()) {
    // Only the room allocated is offered, so a list that grew since the size call comes back cut
    // to that many ids.
    std::uint32_t consegnati = static_cast<std::uint32_t>(ids.size() * sizeof(AudioObjectID));
    letto.stato = audio.GetPropertyData(oggetto, indirizzo, 0, nullptr, &consegnati, ids.data());
    if (letto.stato != kNoError) return letto;
    // A list that shrank reports fewer bytes and the vector is trimmed: 4 slots with 12 bytes of
    // 4-byte ids leaves 3; min keeps a larger report from growing it.
    ids.resize(std::min<std::size_t>(ids.size(), consegnati / sizeof(AudioObjectID)));
  }
  letto.valore = std::move(ids);
  return letto;
}

}  // namespace piattaforma
