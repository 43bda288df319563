#include "uscite.h"

#include <cstdint>
#include <optional>

namespace instradino {
namespace {

using piattaforma::AudioObjectID;
using piattaforma::PropertyAddress;

constexpr PropertyAddress kIndirizzoDefault{piattaforma::sel::kDefaultOutputDevice,
                                            piattaforma::kScopeGlobal, piattaforma::kElementMain};
constexpr PropertyAddress kIndirizzoDispositivi{piattaforma::sel::kDevices, piattaforma::kScopeGlobal,
                                                piattaforma::kElementMain};
constexpr PropertyAddress kIndirizzoFlussiUscita{piattaforma::sel::kStreams, piattaforma::kScopeOutput,
                                                 piattaforma::kElementMain};
constexpr PropertyAddress kIndirizzoNome{piattaforma::sel::kName, piattaforma::kScopeGlobal,
                                         piattaforma::kElementMain};

std::vector<AudioObjectID> LeggiIdDispositivi(piattaforma::Audio& audio) {
  std::uint32_t dimensione = 0;
  if (audio.GetPropertyDataSize(piattaforma::kSystemObject, kIndirizzoDispositivi, 0, nullptr,
                                &dimensione) != piattaforma::kNoError) {
    return {};
  }
  std::vector<AudioObjectID> ids(dimensione / sizeof(AudioObjectID));
  if (ids.empty()) return ids;
  std::uint32_t letti = static_cast<std::uint32_t>(ids.size() * sizeof(AudioObjectID));
  if (audio.GetPropertyData(piattaforma::kSystemObject, kIndirizzoDispositivi, 0, nullptr, &letti,
                            ids.data()) != piattaforma::kNoError) {
    return {};
  }
  // A device unplugged between the two calls makes the list shorter than
  // announced: keep only the ids actually delivered.
  ids.resize(letti / sizeof(AudioObjectID));
  return ids;
}

bool HaFlussiUscita(piattaforma::Audio& audio, AudioObjectID id) {
  std::uint32_t dimensione = 0;
  return audio.GetPropertyDataSize(id, kIndirizzoFlussiUscita, 0, nullptr, &dimensione) ==
             piattaforma::kNoError &&
         dimensione > 0;
}

std::optional<std::string> LeggiNome(piattaforma::Audio& audio, AudioObjectID id) {
  piattaforma::StringRef nome = nullptr;
  std::uint32_t dimensione = sizeof(nome);
  const piattaforma::OSStatus stato =
      audio.GetPropertyData(id, kIndirizzoNome, 0, nullptr, &dimensione, &nome);
  // The reference is ours whenever one came back, even with an odd status.
  std::optional<std::string> risultato;
  if (stato == piattaforma::kNoError && dimensione == sizeof(nome) && nome != nullptr) {
    risultato = piattaforma::StringValue(nome);
  }
  piattaforma::ReleaseString(nome);
  return risultato;
}

}  // namespace

AudioObjectID defaultUscita(piattaforma::Audio& audio) {
  AudioObjectID id = 0;
  std::uint32_t dimensione = sizeof(id);
  if (audio.GetPropertyData(piattaforma::kSystemObject, kIndirizzoDefault, 0, nullptr, &dimensione,
                            &id) != piattaforma::kNoError ||
      dimensione != sizeof(id)) {
    return 0;
  }
  return id;
}

std::vector<Uscita> dispositiviUscita(piattaforma::Audio& audio) {
  std::vector<Uscita> uscite;
  for (AudioObjectID id : LeggiIdDispositivi(audio)) {
    if (!HaFlussiUscita(audio, id)) continue;
    std::optional<std::string> nome = LeggiNome(audio, id);
    if (!nome) continue;
    uscite.push_back(Uscita{id, std::move(*nome)});
  }
  return uscite;
}

piattaforma::OSStatus impostaDefaultUscita(piattaforma::Audio& audio, AudioObjectID id) {
  return audio.SetPropertyData(piattaforma::kSystemObject, kIndirizzoDefault, 0, nullptr, sizeof(id),
                               &id);
}

}  // namespace instradino
