/*
 * Reads and writes the default output device and lists output devices through the
 * piattaforma::Audio interface, using fixed property addresses. Each read failure becomes 0, an
 * empty list or a skipped device instead of an error.
 */
#include "uscite.h"

#include <cstdint>
#include <optional>

#include "piattaforma/proprieta.h"

namespace instradino {
namespace {

using piattaforma::AudioObjectID;
using piattaforma::PropertyAddress;

constexpr PropertyAddress kIndirizzoDefault{piattaforma::sel::kDefaultOutputDevice,
                                            piattaforma::kScopeGlobal, piattaforma::kElementMain};
constexpr PropertyAddress kIndirizzoDispositivi{piattaforma::sel::kDevices, piattaforma::kScopeGlobal,
                                                piattaforma::kElementMain};
// Output scope, so a device counts by the streams it plays to, whatever input streams it also has.
constexpr PropertyAddress kIndirizzoFlussiUscita{piattaforma::sel::kStreams, piattaforma::kScopeOutput,
                                                 piattaforma::kElementMain};
constexpr PropertyAddress kIndirizzoNome{piattaforma::sel::kName, piattaforma::kScopeGlobal,
                                         piattaforma::kElementMain};

// Only the byte size of the stream list is asked for. A nonzero size means at least one output
// stream, and any error status counts as none.
bool HaFlussiUscita(piattaforma::Audio& audio, AudioObjectID id) {
  std::uint32_t dimensione = 0;
  return audio.GetPropertyDataSize(id, kIndirizzoFlussiUscita, 0, nullptr, &dimensione) ==
             piattaforma::kNoError &&
         dimensione > 0;
}

}  // namespace

AudioObjectID defaultUscita(piattaforma::Audio& audio) {
  return piattaforma::LeggiU32(audio, piattaforma::kSystemObject, kIndirizzoDefault)
      .valore.value_or(0);
}

std::vector<Uscita> dispositiviUscita(piattaforma::Audio& audio) {
  std::vector<Uscita> uscite;
  // An unreadable device list shows no outputs.
  const std::vector<AudioObjectID> ids =
      piattaforma::LeggiIds(audio, piattaforma::kSystemObject, kIndirizzoDispositivi)
          .valore.value_or(std::vector<AudioObjectID>{});
  for (AudioObjectID id : ids) {
    if (!HaFlussiUscita(audio, id)) continue;
    std::optional<std::string> nome = piattaforma::LeggiStringa(audio, id, kIndirizzoNome).valore;
    if (!nome) continue;
    uscite.push_back(Uscita{id, std::move(*nome)});
  }
  return uscite;
}

// Writes the id's own bytes, sizeof(id) of them, as the value, and passes the status back
// unchecked.
piattaforma::OSStatus ImpostaDefaultUscita(piattaforma::Audio& audio, AudioObjectID id) {
  return audio.SetPropertyData(piattaforma::kSystemObject, kIndirizzoDefault, 0, nullptr, sizeof(id),
                               &id);
}

}  // namespace instradino
