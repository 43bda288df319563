#include "condiviso/vista_audio.h"

#include <nlohmann/json.hpp>

#include "audio/oggetti_audio.h"

namespace simmac::vista {

MacAudioState SenzaMacOS() {
  MacAudioState s;
  s.version.reset();
  return s;
}

std::optional<MacAudioState> MembroAudio(const nlohmann::json& document) {
  if (!document.is_object()) return std::nullopt;
  auto it = document.find("audio");
  if (it == document.end()) return std::nullopt;
  return StateFromJson(*it);
}

MacAudioState PerProcesso(MacAudioState state, std::int32_t self) {
  oggetti::RemoveOrphans(state, [self](std::int32_t pid) {
    return pid == self || oggetti::ProcessAlive(pid);
  });
  oggetti::HideOthersPrivateAggregates(state, self);
  return state;
}

bool HaProprietariMorti(const MacAudioState& state, std::int32_t self) {
  auto dead = [self](std::int32_t pid) {
    return pid > 0 && pid != self && !oggetti::ProcessAlive(pid);
  };
  for (const auto& t : state.taps) {
    if (dead(t.ownerPid)) return true;
  }
  for (const auto& a : state.aggregates) {
    if (dead(a.ownerPid)) return true;
  }
  for (const auto& d : state.devices) {
    for (std::int32_t pid : d.inputUsers) {
      if (dead(pid)) return true;
    }
  }
  return false;
}

}  // namespace simmac::vista
