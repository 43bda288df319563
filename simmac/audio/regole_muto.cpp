/*
 * Applies time-driven mute rules to a StatoAudioMac and saves or loads them as JSON.
 * ApplicaRegoleMuto takes the current time and runs two rules. For built-in microphones, it clears
 * the input mute once a use has lasted kAzzeraDopoNs, and sets it back kRipristinaDopoNs after the
 * use ends, but only if the clear changed something. For each smutaOgni entry, it unmutes the
 * device each time a period has elapsed since that entry's start. All progress is kept in
 * stato.regoleMuto, so a second call at the same moment changes nothing. Every write goes through
 * ScriviMuto.
 */
#include "simmac/regole_muto.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "simmac/stato_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

using nlohmann::json;

namespace {

// Only built-in devices with input channels and at least one input mute element take part in the
// rule.
bool Integrato(const SimDispositivo& d) {
  return d.transport == transport::kBuiltIn && d.canaliIngresso > 0 && !d.mutiIngresso.empty();
}

// Writes the device's input mute as any client would: a driver that ignores
// mute commands ignores these too, and fixed elements stay. True when some
// element changed.
bool ScriviMuto(SimDispositivo& d, bool muto) {
  if (d.ignoraMuto) return false;
  bool cambiato = false;
  for (auto& [elemento, m] : d.mutiIngresso) {
    if (!m.impostabile || m.muto == muto) continue;
    m.muto = muto;
    cambiato = true;
  }
  return cambiato;
}

void ApplicaIntegrati(StatoAudioMac& stato, std::int64_t adessoNs) {
  SimRegoleMuto& r = stato.regoleMuto;
  // Microphones unplugged since are forgotten.
  std::erase_if(r.integrati,
                [&](const auto& voce) { return stato.TrovaDispositivo(voce.first) == nullptr; });
  for (auto& d : stato.dispositivi) {
    if (!Integrato(d)) continue;
    // A device seen for the first time gets a fresh record and counts as changing state now, so
    // its delay starts at adessoNs.
    auto [it, nuovo] = r.integrati.try_emplace(d.id);
    SimUsoIntegrato& u = it->second;
    if (nuovo || u.inUso != d.runningSomewhere) {
      u.inUso = d.runningSomewhere;
      u.dalNs = adessoNs;
      // Only the start of a use re-arms the clear, so a mute set again during that same use stays.
      if (u.inUso) u.azzeramentoFatto = false;
    }
    if (u.inUso && !u.azzeramentoFatto && adessoNs - u.dalNs >= kAzzeraDopoNs) {
      u.azzeramentoFatto = true;
      // A restore is owed only when the clear changed an element. A mute that was already off owes
      // nothing back.
      if (ScriviMuto(d, false)) u.daRipristinare = true;
    }
    // If the device is in use again before kRipristinaDopoNs has passed, inUso is true, and the
    // owed restore waits for a later release.
    if (!u.inUso && u.daRipristinare && adessoNs - u.dalNs >= kRipristinaDopoNs) {
      u.daRipristinare = false;
      ScriviMuto(d, true);
    }
  }
}

void ApplicaSmutaOgni(StatoAudioMac& stato, std::int64_t adessoNs) {
  for (auto& s : stato.regoleMuto.smutaOgni) {
    // A non-positive period is skipped, which also avoids dividing by zero. Before inizioNs
    // nothing is due.
    if (s.periodoNs <= 0 || adessoNs < s.inizioNs) continue;
    // Example: start 5 s, period 3 s, now 12 s gives (12 - 5) / 3 = 2 writes due. The first write
    // comes one full period after the start.
    const auto dovute = static_cast<std::uint64_t>((adessoNs - s.inizioNs) / s.periodoNs);
    if (dovute <= s.scritture) continue;
    // Several writes due at once leave the same result as one.
    s.scritture = dovute;
    // The count advances even when the device is absent, so no backlog of writes builds up for it.
    if (SimDispositivo* d = stato.TrovaDispositivo(s.dispositivo)) ScriviMuto(*d, false);
  }
}

}  // namespace

bool RegoleMutoAttive(const StatoAudioMac& stato) {
  return stato.regoleMuto.azzeraMutoIntegrato || !stato.regoleMuto.smutaOgni.empty();
}

void ApplicaRegoleMuto(StatoAudioMac& stato, std::int64_t adessoNs) {
  if (stato.regoleMuto.azzeraMutoIntegrato) {
    ApplicaIntegrati(stato, adessoNs);
  } else {
    // Switching the rule off drops every record, including an owed restore, so the mute stays as
    // it is.
    stato.regoleMuto.integrati.clear();
  }
  ApplicaSmutaOgni(stato, adessoNs);
}

void ImpostaSmutaOgni(StatoAudioMac& stato, AudioObjectID dispositivo, std::int64_t periodoNs,
                      std::int64_t adessoNs) {
  // Replacing any earlier entry keeps one schedule per device. Counting restarts from adessoNs
  // with zero writes.
  TogliSmutaOgni(stato, dispositivo);
  stato.regoleMuto.smutaOgni.push_back({dispositivo, periodoNs, adessoNs, 0});
}

void TogliSmutaOgni(StatoAudioMac& stato, AudioObjectID dispositivo) {
  std::erase_if(stato.regoleMuto.smutaOgni,
                [&](const SimSmutaOgni& s) { return s.dispositivo == dispositivo; });
}

// True when the rules equal a default-constructed SimRegoleMuto.
bool RegoleMutoPredefinite(const SimRegoleMuto& regole) { return regole == SimRegoleMuto{}; }

json RegoleMutoInJson(const SimRegoleMuto& r) {
  json integrati = json::array();
  for (const auto& [id, u] : r.integrati) {
    integrati.push_back({{"dispositivo", id},
                         {"inUso", u.inUso},
                         {"dalNs", u.dalNs},
                         {"azzeramentoFatto", u.azzeramentoFatto},
                         {"daRipristinare", u.daRipristinare}});
  }
  json smuta = json::array();
  for (const auto& s : r.smutaOgni) {
    smuta.push_back({{"dispositivo", s.dispositivo},
                     {"periodoNs", s.periodoNs},
                     {"inizioNs", s.inizioNs},
                     {"scritture", s.scritture}});
  }
  return {{"azzeraMutoIntegrato", r.azzeraMutoIntegrato},
          {"integrati", integrati},
          {"smutaOgni", smuta}};
}

namespace {
const json& Elenco(const json& j, const char* chiave) {
  const json& e = j.at(chiave);
  // at() throws when the member is missing. A member that is not an array gets invalid_argument
  // naming the key.
  if (!e.is_array()) throw std::invalid_argument(std::string(chiave) + ": not a list");
  return e;
}
}  // namespace

SimRegoleMuto RegoleMutoDaJson(const json& j) {
  // at() and get() throw on a missing member or one of the wrong type.
  if (!j.is_object()) throw std::invalid_argument("regoleMuto: not an object");
  SimRegoleMuto r;
  r.azzeraMutoIntegrato = j.at("azzeraMutoIntegrato").get<bool>();
  for (const auto& u : Elenco(j, "integrati")) {
    // A device listed twice keeps its last entry.
    r.integrati[u.at("dispositivo").get<AudioObjectID>()] = {
        u.at("inUso").get<bool>(), u.at("dalNs").get<std::int64_t>(),
        u.at("azzeramentoFatto").get<bool>(), u.at("daRipristinare").get<bool>()};
  }
  for (const auto& s : Elenco(j, "smutaOgni")) {
    SimSmutaOgni o{s.at("dispositivo").get<AudioObjectID>(), s.at("periodoNs").get<std::int64_t>(),
                   s.at("inizioNs").get<std::int64_t>(), s.at("scritture").get<std::uint64_t>()};
    // ApplicaSmutaOgni would only skip such an entry, but loading refuses it outright.
    if (o.periodoNs <= 0) throw std::invalid_argument("smutaOgni: periodoNs must be above 0");
    r.smutaOgni.push_back(o);
  }
  return r;
}

}  // namespace simmac
