/*
 * Functions that read and change a StatoAudioMac in place: faults are matched and used up, taps
 * and aggregate devices are added and removed, and objects left by dead processes are cleared
 * away. Taps and aggregates take their ids from the same counter, prossimoIdOggetto, so a tap and
 * an aggregate made here never share an id. An aggregate is kept in two lists at once: as a
 * SimDispositivo in dispositivi and as a SimAggregato holding its JSON description.
 * TapDellAggregato and OrologioDi read that description again on each call, so their answer
 * follows the taps and devices present at that moment.
 */
#include "audio/oggetti_audio.h"

#include <algorithm>

#include "piattaforma/processi.h"

namespace simmac::oggetti {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

bool GuastoSiApplica(const SimGuasto& f, const std::string& operazione,
                     std::optional<AudioObjectID> oggetto, std::optional<std::uint32_t> selector) {
  // A count of zero means used up, so such a fault never matches. The operation name must match
  // exactly.
  if (f.restanti == 0 || f.operazione != operazione) return false;
  // When the fault names an object, the call's object must be present and equal. An empty optional
  // never equals a set one, so a narrowed fault skips calls made without an object.
  if (f.oggetto && f.oggetto != oggetto) return false;
  if (f.selector && f.selector != selector) return false;
  return true;
}

std::string MembroStringa(const nlohmann::json& j, const char* chiave) {
  auto it = j.find(chiave);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool MembroBool(const nlohmann::json& j, const char* chiave) {
  auto it = j.find(chiave);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const SimGuasto* GuastoCorrispondente(const StatoAudioMac& s, const std::string& operazione,
                              std::optional<AudioObjectID> oggetto,
                              std::optional<std::uint32_t> selector) {
  // The first match in list order wins, so an earlier broad fault hides a later narrower one.
  for (const auto& f : s.guasti) {
    if (GuastoSiApplica(f, operazione, oggetto, selector)) return &f;
  }
  return nullptr;
}

std::optional<OSStatus> ConsumaGuasto(StatoAudioMac& s, const std::string& operazione,
                                      std::optional<AudioObjectID> oggetto,
                                      std::optional<std::uint32_t> selector) {
  for (auto it = s.guasti.begin(); it != s.guasti.end(); ++it) {
    if (!GuastoSiApplica(*it, operazione, oggetto, selector)) continue;
    OSStatus status = it->status;
    // Only a positive count is used up. A fault with count 2 returns its status twice and is
    // erased on the second call. The function returns right after the erase, so the invalidated
    // iterator is never touched again.
    if (it->restanti > 0 && --it->restanti == 0) s.guasti.erase(it);
    return status;
  }
  return std::nullopt;
}

AudioObjectID AggiungiTap(StatoAudioMac& s, TapDescription description,
                          std::int32_t pidProprietario, const std::string& uuidNuovo) {
  if (description.uuid.empty()) description.uuid = uuidNuovo;
  SimTap tap;
  tap.id = s.prossimoIdOggetto++;
  tap.description = std::move(description);
  tap.pidProprietario = pidProprietario;
  s.taps.push_back(std::move(tap));
  return s.taps.back().id;
}

OSStatus TogliTap(StatoAudioMac& s, AudioObjectID tap) {
  auto it = std::find_if(s.taps.begin(), s.taps.end(), [&](const SimTap& t) { return t.id == tap; });
  // An unknown id gives kErrBadObject and leaves the list untouched.
  if (it == s.taps.end()) return kErrBadObject;
  s.taps.erase(it);
  return kNoError;
}

OSStatus AggiungiAggregato(StatoAudioMac& s, const nlohmann::json& description,
                           std::int32_t pidProprietario, AudioObjectID* outDevice) {
  // A missing output pointer, or a description that is not a JSON object, is refused before
  // anything changes.
  if (!outDevice || !description.is_object()) return kErrIllegalOperation;
  std::string uid = MembroStringa(description, "uid");
  // The audio server refuses a second device with the same UID.
  if (uid.empty() || s.TrovaDispositivoPerUid(uid)) return kErrIllegalOperation;
  SimDispositivo d;
  d.id = s.prossimoIdOggetto++;
  d.uid = uid;
  d.name = MembroStringa(description, "name");
  d.transport = transport::kAggregate;
  std::uint32_t ingressiSotto = 0;
  // A sub-device whose UID is missing, not a string or unknown is skipped and adds no channels, so
  // an aggregate can end up with no sub-devices at all.
  if (auto sotto = description.find("subdevices");
      sotto != description.end() && sotto->is_array()) {
    for (const auto& sottoDispositivo : *sotto) {
      if (!sottoDispositivo.is_object()) continue;
      if (const SimDispositivo* trovato =
              s.TrovaDispositivoPerUid(MembroStringa(sottoDispositivo, "uid"))) {
        d.activeSubDevices.push_back(trovato->id);
        ingressiSotto += trovato->canaliIngresso;
      }
    }
  }
  // haTap is true when any tap entry's UID matches the UUID of an existing tap. Empty UIDs never
  // match.
  bool haTap = false;
  if (auto taps = description.find("taps"); taps != description.end() && taps->is_array()) {
    for (const auto& t : *taps) {
      std::string uidTap = t.is_object() ? MembroStringa(t, "uid") : std::string();
      for (const auto& tap : s.taps)
        haTap = haTap || (!uidTap.empty() && tap.description.uuid == uidTap);
    }
  }
  // A real aggregate orders its input streams by its sub-device list, taps
  // last.
  std::vector<SimSottoFlusso> flussiSotto;
  // Example: a tapFormat with 2 channels and sub-devices with 1 and 2 inputs give 2 + 1 + 2 = 5
  // inputs when flussiSottoDispositivi is set. The same aggregate has 2 inputs when it is not set,
  // and 1 + 2 = 3 with no tap.
  if (haTap && s.flussiSottoDispositivi) {
    for (AudioObjectID sottoDispositivo : d.activeSubDevices) {
      const SimDispositivo* trovato = s.TrovaDispositivo(sottoDispositivo);
      if (trovato && trovato->canaliIngresso > 0)
        flussiSotto.push_back({sottoDispositivo, trovato->canaliIngresso});
    }
  }
  d.canaliIngresso = haTap ? s.tapFormat.mChannelsPerFrame : ingressiSotto;
  for (const auto& st : flussiSotto) d.canaliIngresso += st.canali;
  // The clock source is the device named by "master", else the first active sub-device. With
  // neither, the output channels, rate and buffer size keep SimDispositivo's defaults.
  const SimDispositivo* principale = s.TrovaDispositivoPerUid(MembroStringa(description, "master"));
  if (!principale && !d.activeSubDevices.empty())
    principale = s.TrovaDispositivo(d.activeSubDevices.front());
  if (principale) {
    d.canaliUscita = principale->canaliUscita;
    d.nominalSampleRate = principale->nominalSampleRate;
    d.bufferFrameSize = principale->bufferFrameSize;
  }
  s.dispositivi.push_back(d);
  std::optional<AudioStreamBasicDescription> formato;
  // The format is fixed at creation. With tapSegueDispositivo it carries the default output's rate
  // as it is at this moment.
  if (haTap) formato = FormatoTapRiportato(s);
  s.aggregati.push_back({d.id, description, pidProprietario, formato, std::move(flussiSotto)});
  *outDevice = d.id;
  return kNoError;
}

OSStatus TogliAggregato(StatoAudioMac& s, AudioObjectID dispositivo) {
  auto it = std::find_if(s.aggregati.begin(), s.aggregati.end(),
                         [&](const SimAggregato& a) { return a.id == dispositivo; });
  // Only aggregates recorded in aggregati can be removed here; a device placed in dispositivi by
  // hand gives kErrBadObject. Defaults that named the removed device fall back to 0.
  if (it == s.aggregati.end()) return kErrBadObject;
  s.aggregati.erase(it);
  std::erase_if(s.dispositivi, [&](const SimDispositivo& d) { return d.id == dispositivo; });
  if (s.defaultOutput == dispositivo) s.defaultOutput = 0;
  if (s.defaultInput == dispositivo) s.defaultInput = 0;
  return kNoError;
}

// An aggregate with no "taps" array gives nullptr. Otherwise the first tap entry, in description
// order, that matches an existing tap wins.
const SimTap* TapDellAggregato(const StatoAudioMac& s, AudioObjectID dispositivo) {
  for (const auto& a : s.aggregati) {
    if (a.id != dispositivo) continue;
    auto taps = a.description.find("taps");
    if (taps == a.description.end() || !taps->is_array()) return nullptr;
    for (const auto& t : *taps) {
      std::string uid = t.is_object() ? MembroStringa(t, "uid") : std::string();
      for (const auto& tap : s.taps) {
        if (!uid.empty() && tap.description.uuid == uid) return &tap;
      }
    }
  }
  return nullptr;
}

const SimDispositivo* OrologioDi(const StatoAudioMac& s, AudioObjectID dispositivo) {
  auto trova = [&](auto corrisponde) -> const SimDispositivo* {
    for (const auto& d : s.dispositivi) {
      if (corrisponde(d)) return &d;
    }
    return nullptr;
  };
  for (const auto& a : s.aggregati) {
    if (a.id != dispositivo) continue;
    // A "master" UID that is missing or names no device falls through to a lookup of the aggregate
    // by its own id. The result is nullptr only when no device has that id.
    std::string principale = MembroStringa(a.description, "master");
    if (const SimDispositivo* d = trova(
            [&](const SimDispositivo& d) { return !principale.empty() && d.uid == principale; })) {
      return d;
    }
  }
  return trova([&](const SimDispositivo& d) { return d.id == dispositivo; });
}

const SimAggregato* AggregatoDi(const StatoAudioMac& s, AudioObjectID dispositivo) {
  for (const auto& a : s.aggregati) {
    if (a.id == dispositivo) return &a;
  }
  return nullptr;
}

AudioStreamBasicDescription FormatoTapRiportato(const StatoAudioMac& s) {
  AudioStreamBasicDescription f = s.tapFormat;
  // If defaultOutput is 0 or names no device, tapFormat's own rate stands.
  if (s.tapSegueDispositivo) {
    for (const auto& d : s.dispositivi) {
      if (d.id == s.defaultOutput) f.mSampleRate = d.nominalSampleRate;
    }
  }
  return f;
}

double FrequenzaNominale(const StatoAudioMac& s, const SimDispositivo& d) {
  // Only program-made aggregates, and only when orologioAggregato is set, take their clock's rate.
  // A hand-made aggregate reports its own rate.
  if (s.orologioAggregato && AggregatoDi(s, d.id)) {
    if (const SimDispositivo* orologio = OrologioDi(s, d.id)) return orologio->nominalSampleRate;
  }
  return d.nominalSampleRate;
}

bool InUsoAltrove(const SimDispositivo& d) {
  return d.runningSomewhere || !d.utentiIngresso.empty();
}

bool SegnaIngressiAperti(StatoAudioMac& s, std::int32_t pid,
                         const std::vector<AudioObjectID>& aperti) {
  bool cambiato = false;
  for (auto& d : s.dispositivi) {
    // Example: pid 7 with aperti {41} is added to device 41 if absent and removed from every other
    // device that lists it. Running the same call again changes nothing and returns false.
    const bool aperto = std::find(aperti.begin(), aperti.end(), d.id) != aperti.end();
    const bool elencato =
        std::find(d.utentiIngresso.begin(), d.utentiIngresso.end(), pid) != d.utentiIngresso.end();
    if (aperto && !elencato) d.utentiIngresso.push_back(pid);
    // std::erase removes every copy of pid from the list.
    if (!aperto && elencato) std::erase(d.utentiIngresso, pid);
    cambiato |= aperto != elencato;
  }
  return cambiato;
}

bool TogliOrfani(StatoAudioMac& s, const std::function<bool(std::int32_t)>& vivo) {
  bool tolto = false;
  for (auto& d : s.dispositivi) {
    // Pids of 0 and below are never checked, so hand-recorded users stay.
    tolto |= std::erase_if(d.utentiIngresso,
                           [&](std::int32_t pid) { return pid > 0 && !vivo(pid); }) > 0;
  }
  // The ids are gathered first because TogliAggregato erases from aggregati, which would break a
  // loop over it. Each removal also drops the aggregate's device and clears any default that named
  // it.
  std::vector<AudioObjectID> aggregatiMorti;
  for (const auto& a : s.aggregati) {
    if (a.pidProprietario > 0 && !vivo(a.pidProprietario)) aggregatiMorti.push_back(a.id);
  }
  for (AudioObjectID id : aggregatiMorti) tolto |= TogliAggregato(s, id) == kNoError;
  tolto |= std::erase_if(s.taps, [&](const SimTap& t) {
               return t.pidProprietario > 0 && !vivo(t.pidProprietario);
             }) > 0;
  return tolto;
}

void NascondiAggregatiPrivatiAltrui(StatoAudioMac& s, std::int32_t pidProprio) {
  std::vector<AudioObjectID> nascosti;
  for (const auto& a : s.aggregati) {
    // Only a "private" member that is the boolean true hides an aggregate.
    if (a.pidProprietario != pidProprio && MembroBool(a.description, "private"))
      nascosti.push_back(a.id);
  }
  // The aggregates are erased from both lists directly, not through TogliAggregato, so
  // defaultInput and defaultOutput are left as they are.
  for (AudioObjectID id : nascosti) {
    std::erase_if(s.aggregati, [&](const SimAggregato& a) { return a.id == id; });
    std::erase_if(s.dispositivi, [&](const SimDispositivo& d) { return d.id == id; });
  }
}

bool ProcessoVivo(std::int32_t pid) {
  if (pid <= 0) return false;
  // Any answer from SegnaleNullo other than kAssente counts as alive.
  return piattaforma::ProcessiDiSistema().SegnaleNullo(pid) != piattaforma::Esistenza::kAssente;
}

}  // namespace simmac::oggetti
