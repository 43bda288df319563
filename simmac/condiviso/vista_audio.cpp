/*
 * Builds the audio state as one process sees it: the "audio" member read from the document, then
 * stripped of dead owners' objects and of other processes' private aggregates, then given the mute
 * rules due at a given time. CambiaColTempo and HaProprietariMorti tell a poller when this view
 * must be rebuilt even though the file has not changed.
 */
#include "condiviso/vista_audio.h"

#include <nlohmann/json.hpp>

#include "audio/oggetti_audio.h"

namespace simmac::vista {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

StatoAudioMac SenzaMacOS() {
  StatoAudioMac s;
  // Leaving no version is what marks a machine without macOS.
  s.versione.reset();
  return s;
}

std::optional<StatoAudioMac> MembroAudio(const nlohmann::json& documento) {
  if (!documento.is_object()) return std::nullopt;
  auto it = documento.find("audio");
  if (it == documento.end()) return std::nullopt;
  return StatoDaJson(*it);
}

StatoAudioMac PerProcesso(StatoAudioMac stato, std::int32_t pidProprio, std::int64_t adessoNs) {
  oggetti::TogliOrfani(stato, [pidProprio](std::int32_t pid) {
    // The process's own pid counts as alive without being checked.
    return pid == pidProprio || oggetti::ProcessoVivo(pid);
  });
  oggetti::NascondiAggregatiPrivatiAltrui(stato, pidProprio);
  ApplicaRegoleMuto(stato, adessoNs);
  return stato;
}

bool CambiaColTempo(const StatoAudioMac& stato) { return RegoleMutoAttive(stato); }

bool HaProprietariMorti(const StatoAudioMac& stato, std::int32_t pidProprio) {
  auto morti = [pidProprio](std::int32_t pid) {
    // A pid of zero or below never counts as a dead owner.
    return pid > 0 && pid != pidProprio && !oggetti::ProcessoVivo(pid);
  };
  for (const auto& t : stato.taps) {
    if (morti(t.pidProprietario)) return true;
  }
  for (const auto& a : stato.aggregati) {
    if (morti(a.pidProprietario)) return true;
  }
  for (const auto& d : stato.dispositivi) {
    for (std::int32_t pid : d.utentiIngresso) {
      if (morti(pid)) return true;
    }
  }
  return false;
}

}  // namespace simmac::vista
