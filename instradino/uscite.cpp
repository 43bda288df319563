#include "uscite.h"

#include <cstdint>
#include <optional>

namespace instradino {
namespace {

using simmac::AudioObjectID;
using simmac::PropertyAddress;

constexpr PropertyAddress kIndirizzoDefault{simmac::sel::kDefaultOutputDevice,
                                            simmac::kScopeGlobal, simmac::kElementMain};
constexpr PropertyAddress kIndirizzoDispositivi{simmac::sel::kDevices, simmac::kScopeGlobal,
                                                simmac::kElementMain};
constexpr PropertyAddress kIndirizzoFlussiUscita{simmac::sel::kStreams, simmac::kScopeOutput,
                                                 simmac::kElementMain};
constexpr PropertyAddress kIndirizzoNome{simmac::sel::kName, simmac::kScopeGlobal,
                                         simmac::kElementMain};

std::vector<AudioObjectID> LeggiIdDispositivi(simmac::Audio& audio) {
  std::uint32_t dimensione = 0;
  if (audio.GetPropertyDataSize(simmac::kSystemObject, kIndirizzoDispositivi, 0, nullptr,
                                &dimensione) != simmac::kNoError) {
    return {};
  }
  std::vector<AudioObjectID> ids(dimensione / sizeof(AudioObjectID));
  if (ids.empty()) return ids;
  std::uint32_t letti = static_cast<std::uint32_t>(ids.size() * sizeof(AudioObjectID));
  if (audio.GetPropertyData(simmac::kSystemObject, kIndirizzoDispositivi, 0, nullptr, &letti,
                            ids.data()) != simmac::kNoError) {
    return {};
  }
  // A device unplugged between the two calls makes the list shorter than
  // announced: keep only the ids actually delivered.
  ids.resize(letti / sizeof(AudioObjectID));
  return ids;
}

bool HaFlussiUscita(simmac::Audio& audio, AudioObjectID id) {
  std::uint32_t dimensione = 0;
  return audio.GetPropertyDataSize(id, kIndirizzoFlussiUscita, 0, nullptr, &dimensione) ==
             simmac::kNoError &&
         dimensione > 0;
}

std::optional<std::string> LeggiNome(simmac::Audio& audio, AudioObjectID id) {
  simmac::StringRef nome = nullptr;
  std::uint32_t dimensione = sizeof(nome);
  const simmac::OSStatus stato =
      audio.GetPropertyData(id, kIndirizzoNome, 0, nullptr, &dimensione, &nome);
  // The reference is ours whenever one came back, even with an odd status.
  std::optional<std::string> risultato;
  if (stato == simmac::kNoError && dimensione == sizeof(nome) && nome != nullptr) {
    risultato = simmac::StringValue(nome);
  }
  simmac::ReleaseString(nome);
  return risultato;
}

}  // namespace

AudioObjectID defaultUscita(simmac::Audio& audio) {
  AudioObjectID id = 0;
  std::uint32_t dimensione = sizeof(id);
  if (audio.GetPropertyData(simmac::kSystemObject, kIndirizzoDefault, 0, nullptr, &dimensione,
                            &id) != simmac::kNoError ||
      dimensione != sizeof(id)) {
    return 0;
  }
  return id;
}

std::vector<Uscita> dispositiviUscita(simmac::Audio& audio) {
  std::vector<Uscita> uscite;
  for (AudioObjectID id : LeggiIdDispositivi(audio)) {
    if (!HaFlussiUscita(audio, id)) continue;
    std::optional<std::string> nome = LeggiNome(audio, id);
    if (!nome) continue;
    uscite.push_back(Uscita{id, std::move(*nome)});
  }
  return uscite;
}

simmac::OSStatus impostaDefaultUscita(simmac::Audio& audio, AudioObjectID id) {
  return audio.SetPropertyData(simmac::kSystemObject, kIndirizzoDefault, 0, nullptr, sizeof(id),
                               &id);
}

}  // namespace instradino
