#include "condiviso/vista_audio.h"

#include <nlohmann/json.hpp>

#include "audio/oggetti_audio.h"

namespace simmac::vista {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

StatoAudioMac SenzaMacOS() {
  StatoAudioMac s;
  s.versione.reset();
  return s;
}

std::optional<StatoAudioMac> MembroAudio(const nlohmann::json& document) {
  if (!document.is_object()) return std::nullopt;
  auto it = document.find("audio");
  if (it == document.end()) return std::nullopt;
  return StatoDaJson(*it);
}

StatoAudioMac PerProcesso(StatoAudioMac state, std::int32_t self, std::int64_t adessoNs) {
  oggetti::RemoveOrphans(state, [self](std::int32_t pid) {
    return pid == self || oggetti::ProcessAlive(pid);
  });
  oggetti::HideOthersPrivateAggregates(state, self);
  ApplicaRegoleMuto(state, adessoNs);
  return state;
}

bool CambiaColTempo(const StatoAudioMac& state) { return RegoleMutoAttive(state); }

bool HaProprietariMorti(const StatoAudioMac& state, std::int32_t self) {
  auto dead = [self](std::int32_t pid) {
    return pid > 0 && pid != self && !oggetti::ProcessAlive(pid);
  };
  for (const auto& t : state.taps) {
    if (dead(t.pidProprietario)) return true;
  }
  for (const auto& a : state.aggregati) {
    if (dead(a.pidProprietario)) return true;
  }
  for (const auto& d : state.dispositivi) {
    for (std::int32_t pid : d.utentiIngresso) {
      if (dead(pid)) return true;
    }
  }
  return false;
}

}  // namespace simmac::vista
