#include "audio/oggetti_audio.h"

#include <algorithm>

#include "piattaforma/processi.h"

namespace simmac::oggetti {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

bool GuastoSiApplica(const SimGuasto& f, const std::string& operation,
                  std::optional<AudioObjectID> object, std::optional<std::uint32_t> selector) {
  if (f.restanti == 0 || f.operazione != operation) return false;
  if (f.oggetto && f.oggetto != object) return false;
  if (f.selector && f.selector != selector) return false;
  return true;
}

std::string MembroStringa(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool MembroBool(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const SimGuasto* GuastoCorrispondente(const StatoAudioMac& s, const std::string& operation,
                              std::optional<AudioObjectID> object,
                              std::optional<std::uint32_t> selector) {
  for (const auto& f : s.guasti) {
    if (GuastoSiApplica(f, operation, object, selector)) return &f;
  }
  return nullptr;
}

std::optional<OSStatus> ConsumaGuasto(StatoAudioMac& s, const std::string& operation,
                                     std::optional<AudioObjectID> object,
                                     std::optional<std::uint32_t> selector) {
  for (auto it = s.guasti.begin(); it != s.guasti.end(); ++it) {
    if (!GuastoSiApplica(*it, operation, object, selector)) continue;
    OSStatus status = it->status;
    if (it->restanti > 0 && --it->restanti == 0) s.guasti.erase(it);
    return status;
  }
  return std::nullopt;
}

AudioObjectID AggiungiTap(StatoAudioMac& s, TapDescription description, std::int32_t pidProprietario,
                     const std::string& uuidNuovo) {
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
  if (it == s.taps.end()) return kErrBadObject;
  s.taps.erase(it);
  return kNoError;
}

OSStatus AggiungiAggregato(StatoAudioMac& s, const nlohmann::json& description,
                      std::int32_t pidProprietario, AudioObjectID* outDevice) {
  if (!outDevice || !description.is_object()) return kErrIllegalOperation;
  std::string uid = MembroStringa(description, "uid");
  // The audio server refuses a second device with the same UID.
  if (uid.empty() || s.TrovaDispositivoPerUid(uid)) return kErrIllegalOperation;
  SimDispositivo d;
  d.id = s.prossimoIdOggetto++;
  d.uid = uid;
  d.name = MembroStringa(description, "name");
  d.transport = transport::kAggregate;
  std::uint32_t subInputs = 0;
  if (auto subs = description.find("subdevices"); subs != description.end() && subs->is_array()) {
    for (const auto& sub : *subs) {
      if (!sub.is_object()) continue;
      if (const SimDispositivo* found = s.TrovaDispositivoPerUid(MembroStringa(sub, "uid"))) {
        d.activeSubDevices.push_back(found->id);
        subInputs += found->canaliIngresso;
      }
    }
  }
  bool hasTap = false;
  if (auto taps = description.find("taps"); taps != description.end() && taps->is_array()) {
    for (const auto& t : *taps) {
      std::string tapUid = t.is_object() ? MembroStringa(t, "uid") : std::string();
      for (const auto& tap : s.taps) hasTap = hasTap || (!tapUid.empty() && tap.description.uuid == tapUid);
    }
  }
  // A real aggregate orders its input streams by its sub-device list, taps
  // last.
  std::vector<SimSottoFlusso> flussiSotto;
  if (hasTap && s.flussiSottoDispositivi) {
    for (AudioObjectID sub : d.activeSubDevices) {
      const SimDispositivo* found = s.TrovaDispositivo(sub);
      if (found && found->canaliIngresso > 0) flussiSotto.push_back({sub, found->canaliIngresso});
    }
  }
  d.canaliIngresso = hasTap ? s.tapFormat.mChannelsPerFrame : subInputs;
  for (const auto& st : flussiSotto) d.canaliIngresso += st.canali;
  const SimDispositivo* master = s.TrovaDispositivoPerUid(MembroStringa(description, "master"));
  if (!master && !d.activeSubDevices.empty()) master = s.TrovaDispositivo(d.activeSubDevices.front());
  if (master) {
    d.canaliUscita = master->canaliUscita;
    d.nominalSampleRate = master->nominalSampleRate;
    d.bufferFrameSize = master->bufferFrameSize;
  }
  s.dispositivi.push_back(d);
  std::optional<AudioStreamBasicDescription> format;
  if (hasTap) format = FormatoTapRiportato(s);
  s.aggregati.push_back({d.id, description, pidProprietario, format, std::move(flussiSotto)});
  *outDevice = d.id;
  return kNoError;
}

OSStatus TogliAggregato(StatoAudioMac& s, AudioObjectID device) {
  auto it = std::find_if(s.aggregati.begin(), s.aggregati.end(),
                         [&](const SimAggregato& a) { return a.id == device; });
  if (it == s.aggregati.end()) return kErrBadObject;
  s.aggregati.erase(it);
  std::erase_if(s.dispositivi, [&](const SimDispositivo& d) { return d.id == device; });
  if (s.defaultOutput == device) s.defaultOutput = 0;
  if (s.defaultInput == device) s.defaultInput = 0;
  return kNoError;
}

const SimTap* TapDellAggregato(const StatoAudioMac& s, AudioObjectID device) {
  for (const auto& a : s.aggregati) {
    if (a.id != device) continue;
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

const SimDispositivo* OrologioDi(const StatoAudioMac& s, AudioObjectID device) {
  auto find = [&](auto matches) -> const SimDispositivo* {
    for (const auto& d : s.dispositivi) {
      if (matches(d)) return &d;
    }
    return nullptr;
  };
  for (const auto& a : s.aggregati) {
    if (a.id != device) continue;
    std::string master = MembroStringa(a.description, "master");
    if (const SimDispositivo* d = find([&](const SimDispositivo& d) { return !master.empty() && d.uid == master; })) {
      return d;
    }
  }
  return find([&](const SimDispositivo& d) { return d.id == device; });
}

const SimAggregato* AggregatoDi(const StatoAudioMac& s, AudioObjectID device) {
  for (const auto& a : s.aggregati) {
    if (a.id == device) return &a;
  }
  return nullptr;
}

AudioStreamBasicDescription FormatoTapRiportato(const StatoAudioMac& s) {
  AudioStreamBasicDescription f = s.tapFormat;
  if (s.tapSegueDispositivo) {
    for (const auto& d : s.dispositivi) {
      if (d.id == s.defaultOutput) f.mSampleRate = d.nominalSampleRate;
    }
  }
  return f;
}

double FrequenzaNominale(const StatoAudioMac& s, const SimDispositivo& d) {
  if (s.orologioAggregato && AggregatoDi(s, d.id)) {
    if (const SimDispositivo* clock = OrologioDi(s, d.id)) return clock->nominalSampleRate;
  }
  return d.nominalSampleRate;
}

bool InUsoAltrove(const SimDispositivo& d) { return d.runningSomewhere || !d.utentiIngresso.empty(); }

bool SegnaIngressiAperti(StatoAudioMac& s, std::int32_t pid, const std::vector<AudioObjectID>& opened) {
  bool changed = false;
  for (auto& d : s.dispositivi) {
    const bool open = std::find(opened.begin(), opened.end(), d.id) != opened.end();
    const bool listed = std::find(d.utentiIngresso.begin(), d.utentiIngresso.end(), pid) != d.utentiIngresso.end();
    if (open && !listed) d.utentiIngresso.push_back(pid);
    if (!open && listed) std::erase(d.utentiIngresso, pid);
    changed |= open != listed;
  }
  return changed;
}

bool TogliOrfani(StatoAudioMac& s, const std::function<bool(std::int32_t)>& alive) {
  bool removed = false;
  for (auto& d : s.dispositivi) {
    removed |= std::erase_if(d.utentiIngresso, [&](std::int32_t pid) { return pid > 0 && !alive(pid); }) > 0;
  }
  std::vector<AudioObjectID> aggregatiMorti;
  for (const auto& a : s.aggregati) {
    if (a.pidProprietario > 0 && !alive(a.pidProprietario)) aggregatiMorti.push_back(a.id);
  }
  for (AudioObjectID id : aggregatiMorti) removed |= TogliAggregato(s, id) == kNoError;
  removed |= std::erase_if(s.taps, [&](const SimTap& t) {
               return t.pidProprietario > 0 && !alive(t.pidProprietario);
             }) > 0;
  return removed;
}

void NascondiAggregatiPrivatiAltrui(StatoAudioMac& s, std::int32_t self) {
  std::vector<AudioObjectID> hidden;
  for (const auto& a : s.aggregati) {
    if (a.pidProprietario != self && MembroBool(a.description, "private")) hidden.push_back(a.id);
  }
  for (AudioObjectID id : hidden) {
    std::erase_if(s.aggregati, [&](const SimAggregato& a) { return a.id == id; });
    std::erase_if(s.dispositivi, [&](const SimDispositivo& d) { return d.id == id; });
  }
}

bool ProcessoVivo(std::int32_t pid) {
  if (pid <= 0) return false;
  return piattaforma::ProcessiDiSistema().SegnaleNullo(pid) != piattaforma::Esistenza::kAssente;
}

}  // namespace simmac::oggetti
