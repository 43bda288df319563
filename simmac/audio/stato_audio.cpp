// StatoAudioMac: lookups and its JSON form.
#include "simmac/stato_audio.h"

#include <set>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

using nlohmann::json;

SimDispositivo* StatoAudioMac::TrovaDispositivo(AudioObjectID id) {
  for (auto& d : dispositivi) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

SimDispositivo* StatoAudioMac::TrovaDispositivoPerUid(const std::string& uid) {
  if (uid.empty()) return nullptr;
  for (auto& d : dispositivi) {
    if (d.uid == uid) return &d;
  }
  return nullptr;
}

std::string TestoFourCC(std::uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((code >> shift) & 0xff);
    if (c < 0x20 || c > 0x7e) return std::to_string(code);
    s += c;
  }
  return s;
}

std::optional<std::uint32_t> FourCCDaTesto(const std::string& text) {
  if (text.size() == 4) {
    std::uint32_t code = 0;
    for (char c : text) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xffffffffULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

namespace {

[[noreturn]] void Malformed(const std::string& what) { throw std::invalid_argument(what); }

// nlohmann converts numbers between kinds silently (-2 to a huge unsigned,
// 5.5 to 5); a state with such values is malformed instead.
template <typename T>
T Strict(const json& j, const char* key) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) Malformed(std::string(key) + ": not a boolean");
  } else if constexpr (std::is_unsigned_v<T>) {
    // Integers built in code are signed in nlohmann even when not negative.
    if (!j.is_number_integer() || (!j.is_number_unsigned() && j.get<std::int64_t>() < 0) ||
        j.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
      Malformed(std::string(key) + ": not an unsigned number in range");
    }
  } else if constexpr (std::is_integral_v<T>) {
    if (!j.is_number_integer() || j.get<std::int64_t>() < std::numeric_limits<T>::min() ||
        j.get<std::int64_t>() > std::numeric_limits<T>::max()) {
      Malformed(std::string(key) + ": not an integer in range");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) Malformed(std::string(key) + ": not a number");
  } else if constexpr (std::is_same_v<T, std::vector<AudioObjectID>>) {
    if (!j.is_array()) Malformed(std::string(key) + ": not a list");
    T out;
    for (const auto& e : j) out.push_back(Strict<AudioObjectID>(e, key));
    return out;
  }
  return j.get<T>();
}

// Codes are written as text; integers are accepted on input as well.
json CodeToJson(std::uint32_t code) { return TestoFourCC(code); }
std::uint32_t CodeFromJson(const json& j, const char* what) {
  if (j.is_number_integer()) return Strict<std::uint32_t>(j, what);
  if (j.is_string()) {
    if (auto c = FourCCDaTesto(j.get<std::string>())) return *c;
  }
  Malformed(std::string(what) + ": not a four-character code");
}
json StatusToJson(OSStatus s) {
  std::string text = TestoFourCC(static_cast<std::uint32_t>(s));
  if (s > 0 && text.size() == 4) return text;
  return s;
}
OSStatus StatusFromJson(const json& j) {
  if (j.is_number_integer()) return Strict<OSStatus>(j, "status");
  return static_cast<OSStatus>(CodeFromJson(j, "status"));
}

// Reads member `key` into `out` when present; wrong types throw.
template <typename T>
void Opt(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end()) out = Strict<T>(*it, key);
}
template <typename T>
T Req(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) Malformed(std::string(key) + ": missing");
  return Strict<T>(*it, key);
}

void RequireObject(const json& j, const char* what) {
  if (!j.is_object()) Malformed(std::string(what) + ": not an object");
}

const char* TestoTipo(SimRiproduzione::Tipo k) {
  switch (k) {
    case SimRiproduzione::Tipo::kSilenzio: return "silence";
    case SimRiproduzione::Tipo::kSinusoide: return "sine";
    case SimRiproduzione::Tipo::kWav: return "wav";
    case SimRiproduzione::Tipo::kConteggio: return "counting";
  }
  return "silence";
}

json TapDescriptionToJson(const TapDescription& d) {
  return {{"name", d.name},          {"uuid", d.uuid},
          {"muteBehavior", d.muteBehavior}, {"private", d.isPrivate},
          {"stereoGlobal", d.stereoGlobal}, {"excludedProcesses", d.excludedProcesses}};
}
TapDescription TapDescriptionFromJson(const json& j) {
  RequireObject(j, "tap description");
  TapDescription d;
  Opt(j, "name", d.name);
  Opt(j, "uuid", d.uuid);
  Opt(j, "muteBehavior", d.muteBehavior);
  Opt(j, "private", d.isPrivate);
  Opt(j, "stereoGlobal", d.stereoGlobal);
  Opt(j, "excludedProcesses", d.excludedProcesses);
  return d;
}

json DeviceToJson(const SimDispositivo& d) {
  json mutes = json::array();
  for (const auto& [element, m] : d.mutiIngresso) {
    mutes.push_back({{"element", element}, {"muted", m.muto}, {"settable", m.impostabile}});
  }
  json j = {{"id", d.id},
            {"uid", d.uid},
            {"name", d.name ? json(*d.name) : json(nullptr)},
            {"transport", d.transport ? CodeToJson(*d.transport) : json(nullptr)},
            {"inputChannels", d.canaliIngresso},
            {"outputChannels", d.canaliUscita},
            {"inputMutes", mutes},
            {"ignoresMute", d.ignoraMuto},
            {"runningSomewhere", d.runningSomewhere},
            {"activeSubDevices", d.activeSubDevices},
            {"nominalSampleRate", d.nominalSampleRate},
            {"bufferFrameSize", d.bufferFrameSize}};
  if (!d.utentiIngresso.empty()) j["inputUsers"] = d.utentiIngresso;
  return j;
}
SimDispositivo DeviceFromJson(const json& j) {
  RequireObject(j, "device");
  SimDispositivo d;
  d.id = Req<AudioObjectID>(j, "id");
  Opt(j, "uid", d.uid);
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) d.name = Strict<std::string>(*it, "name");
  if (auto it = j.find("transport"); it != j.end() && !it->is_null()) {
    d.transport = CodeFromJson(*it, "transport");
  }
  Opt(j, "inputChannels", d.canaliIngresso);
  Opt(j, "outputChannels", d.canaliUscita);
  if (auto it = j.find("inputMutes"); it != j.end()) {
    if (!it->is_array()) Malformed("inputMutes: not a list");
    for (const auto& m : *it) {
      RequireObject(m, "mute");
      SimMuto mute;
      Opt(m, "muted", mute.muto);
      Opt(m, "settable", mute.impostabile);
      auto element = Req<std::uint32_t>(m, "element");
      if (!d.mutiIngresso.emplace(element, mute).second) Malformed("inputMutes: element twice");
    }
  }
  Opt(j, "ignoresMute", d.ignoraMuto);
  Opt(j, "runningSomewhere", d.runningSomewhere);
  Opt(j, "activeSubDevices", d.activeSubDevices);
  Opt(j, "nominalSampleRate", d.nominalSampleRate);
  Opt(j, "bufferFrameSize", d.bufferFrameSize);
  if (auto it = j.find("inputUsers"); it != j.end()) {
    if (!it->is_array()) Malformed("inputUsers: not a list");
    for (const auto& pid : *it) d.utentiIngresso.push_back(Strict<std::int32_t>(pid, "inputUsers"));
  }
  if (!(d.nominalSampleRate > 0)) Malformed("nominalSampleRate: must be above 0");
  if (d.bufferFrameSize == 0) Malformed("bufferFrameSize: must be above 0");
  return d;
}

json ProcessToJson(const SimProcesso& p) {
  return {{"id", p.id},
          {"pid", p.pid},
          {"bundleId", p.bundleId},
          {"isRunningInput", p.isRunningInput ? json(*p.isRunningInput) : json(nullptr)},
          {"inputDevices", p.dispositiviIngresso}};
}
SimProcesso ProcessFromJson(const json& j) {
  RequireObject(j, "process");
  SimProcesso p;
  p.id = Req<AudioObjectID>(j, "id");
  Opt(j, "pid", p.pid);
  Opt(j, "bundleId", p.bundleId);
  if (auto it = j.find("isRunningInput"); it != j.end() && !it->is_null()) {
    p.isRunningInput = Strict<bool>(*it, "isRunningInput");
  }
  Opt(j, "inputDevices", p.dispositiviIngresso);
  return p;
}

json FormatToJson(const AudioStreamBasicDescription& f) {
  return {{"sampleRate", f.mSampleRate},       {"formatId", CodeToJson(f.mFormatID)},
          {"flags", f.mFormatFlags},           {"bytesPerPacket", f.mBytesPerPacket},
          {"framesPerPacket", f.mFramesPerPacket}, {"bytesPerFrame", f.mBytesPerFrame},
          {"channels", f.mChannelsPerFrame},   {"bits", f.mBitsPerChannel}};
}
AudioStreamBasicDescription FormatFromJson(const json& j) {
  RequireObject(j, "tapFormat");
  AudioStreamBasicDescription f;
  Opt(j, "sampleRate", f.mSampleRate);
  if (auto it = j.find("formatId"); it != j.end()) f.mFormatID = CodeFromJson(*it, "formatId");
  Opt(j, "flags", f.mFormatFlags);
  Opt(j, "bytesPerPacket", f.mBytesPerPacket);
  Opt(j, "framesPerPacket", f.mFramesPerPacket);
  Opt(j, "bytesPerFrame", f.mBytesPerFrame);
  Opt(j, "channels", f.mChannelsPerFrame);
  Opt(j, "bits", f.mBitsPerChannel);
  return f;
}

json PlayingToJson(const SimRiproduzione& p) {
  return {{"kind", TestoTipo(p.tipo)},
          {"frequency", p.frequenza},
          {"amplitude", p.ampiezza},
          {"wavPath", p.percorsoWav}};
}
SimRiproduzione PlayingFromJson(const json& j) {
  RequireObject(j, "playing");
  SimRiproduzione p;
  std::string tipo = "silence";
  Opt(j, "kind", tipo);
  if (tipo == "silence") p.tipo = SimRiproduzione::Tipo::kSilenzio;
  else if (tipo == "sine") p.tipo = SimRiproduzione::Tipo::kSinusoide;
  else if (tipo == "wav") p.tipo = SimRiproduzione::Tipo::kWav;
  else if (tipo == "counting") p.tipo = SimRiproduzione::Tipo::kConteggio;
  else Malformed("playing: unknown kind '" + tipo + "'");
  Opt(j, "frequency", p.frequenza);
  Opt(j, "amplitude", p.ampiezza);
  Opt(j, "wavPath", p.percorsoWav);
  return p;
}

json FaultToJson(const SimGuasto& f) {
  json j = {{"operation", f.operazione}, {"status", StatusToJson(f.status)},
            {"remaining", f.restanti}};
  if (f.oggetto) j["object"] = *f.oggetto;
  if (f.selector) j["selector"] = CodeToJson(*f.selector);
  return j;
}
SimGuasto FaultFromJson(const json& j) {
  RequireObject(j, "fault");
  SimGuasto f;
  f.operazione = Req<std::string>(j, "operation");
  if (auto it = j.find("object"); it != j.end() && !it->is_null()) {
    f.oggetto = Strict<AudioObjectID>(*it, "object");
  }
  if (auto it = j.find("selector"); it != j.end() && !it->is_null()) {
    f.selector = CodeFromJson(*it, "selector");
  }
  if (auto it = j.find("status"); it != j.end()) f.status = StatusFromJson(*it);
  Opt(j, "remaining", f.restanti);
  return f;
}

template <typename T, typename F>
std::vector<T> ListFrom(const json& j, const char* key, F convert) {
  std::vector<T> out;
  auto it = j.find(key);
  if (it == j.end()) return out;
  if (!it->is_array()) Malformed(std::string(key) + ": not a list");
  for (const auto& e : *it) out.push_back(convert(e));
  return out;
}

}  // namespace

void to_json(json& j, const StatoAudioMac& s) {
  j = json::object();
  j["version"] = s.versione ? json::array({s.versione->major, s.versione->minor, s.versione->patch})
                           : json(nullptr);
  j["devices"] = json::array();
  for (const auto& d : s.dispositivi) j["devices"].push_back(DeviceToJson(d));
  j["defaultInput"] = s.defaultInput;
  j["defaultOutput"] = s.defaultOutput;
  j["hasProcessObjects"] = s.haOggettiProcesso;
  j["processes"] = json::array();
  for (const auto& p : s.processi) j["processes"].push_back(ProcessToJson(p));
  j["tapFormat"] = FormatToJson(s.tapFormat);
  j["playing"] = PlayingToJson(s.riproduzione);
  j["taps"] = json::array();
  for (const auto& t : s.taps) {
    j["taps"].push_back({{"id", t.id}, {"ownerPid", t.pidProprietario},
                         {"description", TapDescriptionToJson(t.description)}});
  }
  j["aggregates"] = json::array();
  for (const auto& a : s.aggregati) {
    json agg = {{"id", a.id}, {"ownerPid", a.pidProprietario}, {"description", a.description}};
    if (a.tapFormat) agg["tapFormat"] = FormatToJson(*a.tapFormat);
    if (!a.flussiIngressoSotto.empty()) {
      json streams = json::array();
      for (const auto& st : a.flussiIngressoSotto) {
        streams.push_back({{"device", st.dispositivo}, {"channels", st.canali}});
      }
      agg["subInputStreams"] = streams;
    }
    j["aggregates"].push_back(agg);
  }
  j["faults"] = json::array();
  for (const auto& f : s.guasti) j["faults"].push_back(FaultToJson(f));
  j["nextObjectId"] = s.prossimoIdOggetto;
  if (!RegoleMutoPredefinite(s.regoleMuto)) j["regoleMuto"] = RegoleMutoInJson(s.regoleMuto);
  // The real Mac's behaviours are written only when switched on, so that a
  // state that stages none of them reads as it always did.
  if (s.orologioAggregato) j["aggregateClock"] = true;
  if (s.tapSegueDispositivo) j["tapFollowsDevice"] = true;
  if (!s.permessoAudio) j["systemAudioPermission"] = false;
  if (s.zeri) j["zeros"] = {{"fromNs", s.zeri->daNs}, {"untilNs", s.zeri->finoNs}};
  if (s.flussiSottoDispositivi) j["subDeviceStreams"] = true;
}

void from_json(const json& j, StatoAudioMac& s) {
  RequireObject(j, "audio state");
  StatoAudioMac r;
  if (auto it = j.find("version"); it != j.end()) {
    if (it->is_null()) {
      r.versione.reset();
    } else {
      if (!it->is_array()) Malformed("version: not a list");
      std::vector<int> v;
      for (const auto& e : *it) v.push_back(Strict<int>(e, "version"));
      if (v.size() < 2 || v.size() > 3) Malformed("version: expected [major, minor, patch]");
      r.versione = SystemVersion{v[0], v[1], v.size() == 3 ? v[2] : 0};
    }
  }
  r.dispositivi = ListFrom<SimDispositivo>(j, "devices", DeviceFromJson);
  Opt(j, "defaultInput", r.defaultInput);
  Opt(j, "defaultOutput", r.defaultOutput);
  Opt(j, "hasProcessObjects", r.haOggettiProcesso);
  r.processi = ListFrom<SimProcesso>(j, "processes", ProcessFromJson);
  if (auto it = j.find("tapFormat"); it != j.end()) r.tapFormat = FormatFromJson(*it);
  if (auto it = j.find("playing"); it != j.end()) r.riproduzione = PlayingFromJson(*it);
  r.taps = ListFrom<SimTap>(j, "taps", [](const json& t) {
    RequireObject(t, "tap");
    SimTap tap;
    tap.id = Req<AudioObjectID>(t, "id");
    Opt(t, "ownerPid", tap.pidProprietario);
    if (auto it = t.find("description"); it != t.end()) {
      tap.description = TapDescriptionFromJson(*it);
    }
    return tap;
  });
  r.aggregati = ListFrom<SimAggregato>(j, "aggregates", [](const json& a) {
    RequireObject(a, "aggregate");
    SimAggregato agg;
    agg.id = Req<AudioObjectID>(a, "id");
    Opt(a, "ownerPid", agg.pidProprietario);
    agg.description = a.value("description", json::object());
    RequireObject(agg.description, "aggregate description");
    if (auto it = a.find("tapFormat"); it != a.end() && !it->is_null()) {
      agg.tapFormat = FormatFromJson(*it);
    }
    agg.flussiIngressoSotto = ListFrom<SimSottoFlusso>(a, "subInputStreams", [](const json& st) {
      RequireObject(st, "sub-device stream");
      SimSottoFlusso stream;
      stream.dispositivo = Req<AudioObjectID>(st, "device");
      stream.canali = Req<std::uint32_t>(st, "channels");
      return stream;
    });
    return agg;
  });
  r.guasti = ListFrom<SimGuasto>(j, "faults", FaultFromJson);
  Opt(j, "nextObjectId", r.prossimoIdOggetto);
  if (auto it = j.find("regoleMuto"); it != j.end()) r.regoleMuto = RegoleMutoDaJson(*it);
  Opt(j, "aggregateClock", r.orologioAggregato);
  Opt(j, "tapFollowsDevice", r.tapSegueDispositivo);
  Opt(j, "systemAudioPermission", r.permessoAudio);
  if (auto it = j.find("zeros"); it != j.end() && !it->is_null()) {
    RequireObject(*it, "zeros");
    r.zeri = SimZeri{Req<std::int64_t>(*it, "fromNs"), Req<std::int64_t>(*it, "untilNs")};
  }
  Opt(j, "subDeviceStreams", r.flussiSottoDispositivi);

  // Object ids name one object each; 0 and the system object are reserved.
  std::set<AudioObjectID> ids;
  auto claim = [&](AudioObjectID id, const char* what) {
    if (id == kUnknownObject || id == kSystemObject) {
      Malformed(std::string(what) + ": reserved id " + std::to_string(id));
    }
    if (!ids.insert(id).second) Malformed(std::string(what) + ": id " + std::to_string(id) + " twice");
  };
  for (const auto& d : r.dispositivi) claim(d.id, "device");
  for (const auto& p : r.processi) claim(p.id, "process");
  for (const auto& t : r.taps) claim(t.id, "tap");
  // An aggregate created by a program is also a device under the same id.
  for (const auto& a : r.aggregati) {
    if (!ids.count(a.id)) claim(a.id, "aggregate");
  }
  if (!ids.empty() && r.prossimoIdOggetto <= *ids.rbegin()) r.prossimoIdOggetto = *ids.rbegin() + 1;
  s = std::move(r);
}

std::optional<StatoAudioMac> StatoDaJson(const json& j, std::string* error) {
  try {
    return j.get<StatoAudioMac>();
  } catch (const std::exception& e) {  // nlohmann reports type errors by throwing
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace simmac
