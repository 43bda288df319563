// StatoAudioMac: lookups and its JSON form.
#include "simmac/stato_audio.h"

#include <set>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

using nlohmann::json;

// Returns the first device in dispositivi whose id matches by scanning the list in order, or
// nullptr when none matches.
SimDispositivo* StatoAudioMac::TrovaDispositivo(AudioObjectID id) {
  for (auto& d : dispositivi) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// An empty uid never matches, even when some device stores an empty uid; otherwise the first
// device with an equal uid wins.
SimDispositivo* StatoAudioMac::TrovaDispositivoPerUid(const std::string& uid) {
  if (uid.empty()) return nullptr;
  for (auto& d : dispositivi) {
    if (d.uid == uid) return &d;
  }
  return nullptr;
}

// Reads the four bytes most significant first. If any byte lies outside 0x20..0x7e, the whole code
// falls back to its decimal digits. A byte of 0x80 or more turns negative in char and fails the
// same test. Example: 7 has bytes 0,0,0,7, so the first byte fails and the result is "7".
std::string TestoFourCC(std::uint32_t codice) {
  std::string s;
  for (int spostamento = 24; spostamento >= 0; spostamento -= 8) {
    char c = static_cast<char>((codice >> spostamento) & 0xff);
    if (c < 0x20 || c > 0x7e) return std::to_string(codice);
    s += c;
  }
  return s;
}

// Exactly four characters are always packed as a code, digits included, so "1234" is a code and
// not the number 1234. Any other length is read as one to ten decimal digits. Example: "19360" has
// five characters and is read as 19360.
std::optional<std::uint32_t> FourCCDaTesto(const std::string& testo) {
  if (testo.size() == 4) {
    std::uint32_t codice = 0;
    for (char c : testo) codice = (codice << 8) | static_cast<unsigned char>(c);
    return codice;
  }
  // Ten digits are the most a 32-bit value needs. Accumulating ten digits in 64 bits cannot
  // overflow, and the check below refuses anything past 0xffffffff.
  if (testo.empty() || testo.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : testo) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xffffffffULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

namespace {

// Every malformed-input path throws invalid_argument, which StatoDaJson catches and turns into its
// error text.
[[noreturn]] void Malformato(const std::string& cosa) { throw std::invalid_argument(cosa); }

// nlohmann converts numbers between kinds silently (-2 to a huge unsigned,
// 5.5 to 5); a state with such values is malformed instead.
template <typename T>
T Rigoroso(const json& j, const char* chiave) {
  // Each branch checks the JSON kind, and for integers the range, before converting at the end. A
  // bool must be a real JSON boolean, so 0 or "sì" are refused.
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) Malformato(std::string(chiave) + ": not a boolean");
  } else if constexpr (std::is_unsigned_v<T>) {
    // Integers built in code are signed in nlohmann even when not negative.
    if (!j.is_number_integer() || (!j.is_number_unsigned() && j.get<std::int64_t>() < 0) ||
        j.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
      Malformato(std::string(chiave) + ": not an unsigned number in range");
    }
  } else if constexpr (std::is_integral_v<T>) {
    // Signed targets accept an integer whose int64 value fits T. A fractional number such as 1.5
    // fails is_number_integer, which is how a pid of 1.5 in inputUsers is refused.
    if (!j.is_number_integer() || j.get<std::int64_t>() < std::numeric_limits<T>::min() ||
        j.get<std::int64_t>() > std::numeric_limits<T>::max()) {
      Malformato(std::string(chiave) + ": not an integer in range");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    // Floating targets accept integers as well, so a sample rate written as 48000 reads the same
    // as 48000.0.
    if (!j.is_number()) Malformato(std::string(chiave) + ": not a number");
  } else if constexpr (std::is_same_v<T, std::vector<AudioObjectID>>) {
    // Each element is checked as an object id and reports under the list's own key.
    if (!j.is_array()) Malformato(std::string(chiave) + ": not a list");
    T out;
    for (const auto& e : j) out.push_back(Rigoroso<AudioObjectID>(e, chiave));
    return out;
  }
  // Types without a branch, such as std::string, rely on nlohmann's get, which throws its own
  // type_error on a mismatch; StatoDaJson catches that too.
  return j.get<T>();
}

// Codes are written as text; integers are accepted on input as well.
json CodiceInJson(std::uint32_t codice) { return TestoFourCC(codice); }
// An integer goes through the unsigned check, so a negative code is refused. A string goes through
// FourCCDaTesto, so "usb " packs as a code while "usb" is refused.
std::uint32_t CodiceDaJson(const json& j, const char* cosa) {
  if (j.is_number_integer()) return Rigoroso<std::uint32_t>(j, cosa);
  if (j.is_string()) {
    if (auto c = FourCCDaTesto(j.get<std::string>())) return *c;
  }
  Malformato(std::string(cosa) + ": not a four-character code");
}
// A status is written as text only when it is positive and its four bytes are printable. Example:
// -50 as unsigned starts with byte 0xff, so it stays the number -50.
json EsitoInJson(OSStatus s) {
  std::string testo = TestoFourCC(static_cast<std::uint32_t>(s));
  if (s > 0 && testo.size() == 4) return testo;
  return s;
}
// Accepts either form: an integer in OSStatus range, or a code string reinterpreted as signed.
OSStatus EsitoDaJson(const json& j) {
  if (j.is_number_integer()) return Rigoroso<OSStatus>(j, "status");
  return static_cast<OSStatus>(CodiceDaJson(j, "status"));
}

// Reads member `chiave` into `out` when present; wrong types throw.
template <typename T>
void Facoltativo(const json& j, const char* chiave, T& out) {
  // An absent member leaves out as the struct initialised it. A member that is present but null
  // reaches Rigoroso and throws. For that reason, members that may be null are read with explicit
  // null checks elsewhere.
  auto it = j.find(chiave);
  if (it != j.end()) out = Rigoroso<T>(*it, chiave);
}
template <typename T>
T Obbligatorio(const json& j, const char* chiave) {
  // A missing member throws "<key>: missing".
  auto it = j.find(chiave);
  if (it == j.end()) Malformato(std::string(chiave) + ": missing");
  return Rigoroso<T>(*it, chiave);
}

void RichiediOggetto(const json& j, const char* cosa) {
  if (!j.is_object()) Malformato(std::string(cosa) + ": not an object");
}

// These are the exact names RiproduzioneDaJson accepts. The return after the switch covers a value
// outside the enumerators.
const char* TestoTipo(SimRiproduzione::Tipo k) {
  switch (k) {
    case SimRiproduzione::Tipo::kSilenzio: return "silence";
    case SimRiproduzione::Tipo::kSinusoide: return "sine";
    case SimRiproduzione::Tipo::kWav: return "wav";
    case SimRiproduzione::Tipo::kConteggio: return "counting";
  }
  return "silence";
}

// Written in full; on reading, every member is optional.
json DescrizioneTapInJson(const TapDescription& d) {
  return {{"name", d.name},          {"uuid", d.uuid},
          {"muteBehavior", d.muteBehavior}, {"private", d.isPrivate},
          {"stereoGlobal", d.stereoGlobal}, {"excludedProcesses", d.excludedProcesses}};
}
// Absent members keep the defaults of a fresh TapDescription; a member of the wrong type throws.
TapDescription DescrizioneTapDaJson(const json& j) {
  RichiediOggetto(j, "tap description");
  TapDescription d;
  Facoltativo(j, "name", d.name);
  Facoltativo(j, "uuid", d.uuid);
  Facoltativo(j, "muteBehavior", d.muteBehavior);
  Facoltativo(j, "private", d.isPrivate);
  Facoltativo(j, "stereoGlobal", d.stereoGlobal);
  Facoltativo(j, "excludedProcesses", d.excludedProcesses);
  return d;
}

// Unset name and transport are written as null, which DispositivoDaJson reads back as unset.
// inputUsers is written only when non-empty, so a state without users keeps its plain form.
json DispositivoInJson(const SimDispositivo& d) {
  json muti = json::array();
  for (const auto& [elemento, m] : d.mutiIngresso) {
    muti.push_back({{"element", elemento}, {"muted", m.muto}, {"settable", m.impostabile}});
  }
  json j = {{"id", d.id},
            {"uid", d.uid},
            {"name", d.name ? json(*d.name) : json(nullptr)},
            {"transport", d.transport ? CodiceInJson(*d.transport) : json(nullptr)},
            {"inputChannels", d.canaliIngresso},
            {"outputChannels", d.canaliUscita},
            {"inputMutes", muti},
            {"ignoresMute", d.ignoraMuto},
            {"runningSomewhere", d.runningSomewhere},
            {"activeSubDevices", d.activeSubDevices},
            {"nominalSampleRate", d.nominalSampleRate},
            {"bufferFrameSize", d.bufferFrameSize}};
  if (!d.utentiIngresso.empty()) j["inputUsers"] = d.utentiIngresso;
  return j;
}
SimDispositivo DispositivoDaJson(const json& j) {
  RichiediOggetto(j, "device");
  SimDispositivo d;
  // id is the only required device member; its uniqueness and reserved values are checked later in
  // from_json.
  d.id = Obbligatorio<AudioObjectID>(j, "id");
  Facoltativo(j, "uid", d.uid);
  if (auto it = j.find("name"); it != j.end() && !it->is_null())
    d.name = Rigoroso<std::string>(*it, "name");
  if (auto it = j.find("transport"); it != j.end() && !it->is_null()) {
    d.transport = CodiceDaJson(*it, "transport");
  }
  Facoltativo(j, "inputChannels", d.canaliIngresso);
  Facoltativo(j, "outputChannels", d.canaliUscita);
  // Each mute is an object with a required element; emplace's second is false for an element
  // already seen, so duplicates are refused.
  if (auto it = j.find("inputMutes"); it != j.end()) {
    if (!it->is_array()) Malformato("inputMutes: not a list");
    for (const auto& m : *it) {
      RichiediOggetto(m, "mute");
      SimMuto muto;
      Facoltativo(m, "muted", muto.muto);
      Facoltativo(m, "settable", muto.impostabile);
      auto elemento = Obbligatorio<std::uint32_t>(m, "element");
      if (!d.mutiIngresso.emplace(elemento, muto).second) Malformato("inputMutes: element twice");
    }
  }
  Facoltativo(j, "ignoresMute", d.ignoraMuto);
  Facoltativo(j, "runningSomewhere", d.runningSomewhere);
  Facoltativo(j, "activeSubDevices", d.activeSubDevices);
  Facoltativo(j, "nominalSampleRate", d.nominalSampleRate);
  Facoltativo(j, "bufferFrameSize", d.bufferFrameSize);
  if (auto it = j.find("inputUsers"); it != j.end()) {
    if (!it->is_array()) Malformato("inputUsers: not a list");
    for (const auto& pid : *it)
      d.utentiIngresso.push_back(Rigoroso<std::int32_t>(pid, "inputUsers"));
  }
  // Both checks run after all members are read, so they also apply to defaults. The negated form
  // refuses NaN as well as values of zero or below.
  if (!(d.nominalSampleRate > 0)) Malformato("nominalSampleRate: must be above 0");
  if (d.bufferFrameSize == 0) Malformato("bufferFrameSize: must be above 0");
  return d;
}

// isRunningInput has three states, and null stands for unset.
json ProcessoInJson(const SimProcesso& p) {
  return {{"id", p.id},
          {"pid", p.pid},
          {"bundleId", p.bundleId},
          {"isRunningInput", p.isRunningInput ? json(*p.isRunningInput) : json(nullptr)},
          {"inputDevices", p.dispositiviIngresso}};
}
// Only id is required; a null isRunningInput stays unset, while a non-boolean value throws.
SimProcesso ProcessoDaJson(const json& j) {
  RichiediOggetto(j, "process");
  SimProcesso p;
  p.id = Obbligatorio<AudioObjectID>(j, "id");
  Facoltativo(j, "pid", p.pid);
  Facoltativo(j, "bundleId", p.bundleId);
  if (auto it = j.find("isRunningInput"); it != j.end() && !it->is_null()) {
    p.isRunningInput = Rigoroso<bool>(*it, "isRunningInput");
  }
  Facoltativo(j, "inputDevices", p.dispositiviIngresso);
  return p;
}

json FormatoInJson(const AudioStreamBasicDescription& f) {
  return {{"sampleRate", f.mSampleRate},       {"formatId", CodiceInJson(f.mFormatID)},
          {"flags", f.mFormatFlags},           {"bytesPerPacket", f.mBytesPerPacket},
          {"framesPerPacket", f.mFramesPerPacket}, {"bytesPerFrame", f.mBytesPerFrame},
          {"channels", f.mChannelsPerFrame},   {"bits", f.mBitsPerChannel}};
}
// formatId may be text or an integer, like every other code.
AudioStreamBasicDescription FormatoDaJson(const json& j) {
  RichiediOggetto(j, "tapFormat");
  AudioStreamBasicDescription f;
  Facoltativo(j, "sampleRate", f.mSampleRate);
  if (auto it = j.find("formatId"); it != j.end()) f.mFormatID = CodiceDaJson(*it, "formatId");
  Facoltativo(j, "flags", f.mFormatFlags);
  Facoltativo(j, "bytesPerPacket", f.mBytesPerPacket);
  Facoltativo(j, "framesPerPacket", f.mFramesPerPacket);
  Facoltativo(j, "bytesPerFrame", f.mBytesPerFrame);
  Facoltativo(j, "channels", f.mChannelsPerFrame);
  Facoltativo(j, "bits", f.mBitsPerChannel);
  return f;
}

json RiproduzioneInJson(const SimRiproduzione& p) {
  return {{"kind", TestoTipo(p.tipo)},
          {"frequency", p.frequenza},
          {"amplitude", p.ampiezza},
          {"wavPath", p.percorsoWav}};
}
// kind defaults to "silence" when absent. Any name outside the four written by TestoTipo throws,
// as "rumore" does in the tests.
SimRiproduzione RiproduzioneDaJson(const json& j) {
  RichiediOggetto(j, "playing");
  SimRiproduzione p;
  std::string tipo = "silence";
  Facoltativo(j, "kind", tipo);
  if (tipo == "silence") p.tipo = SimRiproduzione::Tipo::kSilenzio;
  else if (tipo == "sine") p.tipo = SimRiproduzione::Tipo::kSinusoide;
  else if (tipo == "wav") p.tipo = SimRiproduzione::Tipo::kWav;
  else if (tipo == "counting") p.tipo = SimRiproduzione::Tipo::kConteggio;
  else Malformato("playing: unknown kind '" + tipo + "'");
  Facoltativo(j, "frequency", p.frequenza);
  Facoltativo(j, "amplitude", p.ampiezza);
  Facoltativo(j, "wavPath", p.percorsoWav);
  return p;
}

// object and selector appear only when set, and the status is written as text or as a number by
// EsitoInJson.
json GuastoInJson(const SimGuasto& f) {
  json j = {{"operation", f.operazione}, {"status", EsitoInJson(f.status)},
            {"remaining", f.restanti}};
  if (f.oggetto) j["object"] = *f.oggetto;
  if (f.selector) j["selector"] = CodiceInJson(*f.selector);
  return j;
}
// operation is required; object and selector may be absent or null, meaning unset.
SimGuasto GuastoDaJson(const json& j) {
  RichiediOggetto(j, "fault");
  SimGuasto f;
  f.operazione = Obbligatorio<std::string>(j, "operation");
  if (auto it = j.find("object"); it != j.end() && !it->is_null()) {
    f.oggetto = Rigoroso<AudioObjectID>(*it, "object");
  }
  if (auto it = j.find("selector"); it != j.end() && !it->is_null()) {
    f.selector = CodiceDaJson(*it, "selector");
  }
  if (auto it = j.find("status"); it != j.end()) f.status = EsitoDaJson(*it);
  Facoltativo(j, "remaining", f.restanti);
  return f;
}

// An absent key gives an empty list and a non-list throws. Each element goes through converti,
// which throws on its own errors.
template <typename T, typename F>
std::vector<T> ListaDa(const json& j, const char* chiave, F converti) {
  std::vector<T> out;
  auto it = j.find(chiave);
  if (it == j.end()) return out;
  if (!it->is_array()) Malformato(std::string(chiave) + ": not a list");
  for (const auto& e : *it) out.push_back(converti(e));
  return out;
}

}  // namespace

// Each list is always written, even when empty. Version is a three-number list or null.
void to_json(json& j, const StatoAudioMac& s) {
  j = json::object();
  j["version"] = s.versione ? json::array({s.versione->major, s.versione->minor, s.versione->patch})
                           : json(nullptr);
  j["devices"] = json::array();
  for (const auto& d : s.dispositivi) j["devices"].push_back(DispositivoInJson(d));
  j["defaultInput"] = s.defaultInput;
  j["defaultOutput"] = s.defaultOutput;
  j["hasProcessObjects"] = s.haOggettiProcesso;
  j["processes"] = json::array();
  for (const auto& p : s.processi) j["processes"].push_back(ProcessoInJson(p));
  j["tapFormat"] = FormatoInJson(s.tapFormat);
  j["playing"] = RiproduzioneInJson(s.riproduzione);
  j["taps"] = json::array();
  for (const auto& t : s.taps) {
    j["taps"].push_back({{"id", t.id}, {"ownerPid", t.pidProprietario},
                         {"description", DescrizioneTapInJson(t.description)}});
  }
  j["aggregates"] = json::array();
  for (const auto& a : s.aggregati) {
    json agg = {{"id", a.id}, {"ownerPid", a.pidProprietario}, {"description", a.description}};
    if (a.tapFormat) agg["tapFormat"] = FormatoInJson(*a.tapFormat);
    if (!a.flussiIngressoSotto.empty()) {
      json flussi = json::array();
      for (const auto& st : a.flussiIngressoSotto) {
        flussi.push_back({{"device", st.dispositivo}, {"channels", st.canali}});
      }
      agg["subInputStreams"] = flussi;
    }
    j["aggregates"].push_back(agg);
  }
  j["faults"] = json::array();
  for (const auto& f : s.guasti) j["faults"].push_back(GuastoInJson(f));
  j["nextObjectId"] = s.prossimoIdOggetto;
  // Mute rules are written only when they differ from the defaults.
  if (!RegoleMutoPredefinite(s.regoleMuto)) j["regoleMuto"] = RegoleMutoInJson(s.regoleMuto);
  // The real Mac's behaviours are written only when switched on, so that a
  // state that stages none of them reads as it always did.
  if (s.orologioAggregato) j["aggregateClock"] = true;
  if (s.tapSegueDispositivo) j["tapFollowsDevice"] = true;
  if (!s.permessoAudio) j["systemAudioPermission"] = false;
  if (s.zeri) j["zeros"] = {{"fromNs", s.zeri->daNs}, {"untilNs", s.zeri->finoNs}};
  if (s.flussiSottoDispositivi) j["subDeviceStreams"] = true;
}

// Reads into a fresh r and assigns s only at the end, so a throw leaves s unchanged. Absent
// members keep StatoAudioMac's defaults, while an explicit null version clears it.
void from_json(const json& j, StatoAudioMac& s) {
  RichiediOggetto(j, "audio state");
  StatoAudioMac r;
  if (auto it = j.find("version"); it != j.end()) {
    if (it->is_null()) {
      r.versione.reset();
    } else {
      if (!it->is_array()) Malformato("version: not a list");
      std::vector<int> v;
      for (const auto& e : *it) v.push_back(Rigoroso<int>(e, "version"));
      // Two or three numbers are accepted and a missing patch becomes 0; [14] is refused.
      if (v.size() < 2 || v.size() > 3) Malformato("version: expected [major, minor, patch]");
      r.versione = SystemVersion{v[0], v[1], v.size() == 3 ? v[2] : 0};
    }
  }
  r.dispositivi = ListaDa<SimDispositivo>(j, "devices", DispositivoDaJson);
  Facoltativo(j, "defaultInput", r.defaultInput);
  Facoltativo(j, "defaultOutput", r.defaultOutput);
  Facoltativo(j, "hasProcessObjects", r.haOggettiProcesso);
  r.processi = ListaDa<SimProcesso>(j, "processes", ProcessoDaJson);
  if (auto it = j.find("tapFormat"); it != j.end()) r.tapFormat = FormatoDaJson(*it);
  if (auto it = j.find("playing"); it != j.end()) r.riproduzione = RiproduzioneDaJson(*it);
  r.taps = ListaDa<SimTap>(j, "taps", [](const json& t) {
    RichiediOggetto(t, "tap");
    SimTap tap;
    tap.id = Obbligatorio<AudioObjectID>(t, "id");
    Facoltativo(t, "ownerPid", tap.pidProprietario);
    if (auto it = t.find("description"); it != t.end()) {
      tap.description = DescrizioneTapDaJson(*it);
    }
    return tap;
  });
  r.aggregati = ListaDa<SimAggregato>(j, "aggregates", [](const json& a) {
    RichiediOggetto(a, "aggregate");
    SimAggregato agg;
    agg.id = Obbligatorio<AudioObjectID>(a, "id");
    Facoltativo(a, "ownerPid", agg.pidProprietario);
    // A missing description becomes an empty object, and one that is present must be an object.
    agg.description = a.value("description", json::object());
    RichiediOggetto(agg.description, "aggregate description");
    if (auto it = a.find("tapFormat"); it != a.end() && !it->is_null()) {
      agg.tapFormat = FormatoDaJson(*it);
    }
    agg.flussiIngressoSotto = ListaDa<SimSottoFlusso>(a, "subInputStreams", [](const json& st) {
      RichiediOggetto(st, "sub-device stream");
      SimSottoFlusso flusso;
      flusso.dispositivo = Obbligatorio<AudioObjectID>(st, "device");
      flusso.canali = Obbligatorio<std::uint32_t>(st, "channels");
      return flusso;
    });
    return agg;
  });
  r.guasti = ListaDa<SimGuasto>(j, "faults", GuastoDaJson);
  Facoltativo(j, "nextObjectId", r.prossimoIdOggetto);
  if (auto it = j.find("regoleMuto"); it != j.end()) r.regoleMuto = RegoleMutoDaJson(*it);
  Facoltativo(j, "aggregateClock", r.orologioAggregato);
  Facoltativo(j, "tapFollowsDevice", r.tapSegueDispositivo);
  Facoltativo(j, "systemAudioPermission", r.permessoAudio);
  // Absent or null means no stretch; when present, both ends are required.
  if (auto it = j.find("zeros"); it != j.end() && !it->is_null()) {
    RichiediOggetto(*it, "zeros");
    r.zeri = SimZeri{Obbligatorio<std::int64_t>(*it, "fromNs"),
                     Obbligatorio<std::int64_t>(*it, "untilNs")};
  }
  Facoltativo(j, "subDeviceStreams", r.flussiSottoDispositivi);

  // Object ids name one object each; 0 and the system object are reserved.
  std::set<AudioObjectID> ids;
  // A single set covers devices, processes, taps and aggregates, so an id reused across kinds is
  // refused too.
  auto rivendica = [&](AudioObjectID id, const char* cosa) {
    if (id == kUnknownObject || id == kSystemObject) {
      Malformato(std::string(cosa) + ": reserved id " + std::to_string(id));
    }
    if (!ids.insert(id).second)
      Malformato(std::string(cosa) + ": id " + std::to_string(id) + " twice");
  };
  for (const auto& d : r.dispositivi) rivendica(d.id, "device");
  for (const auto& p : r.processi) rivendica(p.id, "process");
  for (const auto& t : r.taps) rivendica(t.id, "tap");
  // An aggregate created by a program is also a device under the same id.
  for (const auto& a : r.aggregati) {
    // Aggregates are checked last, so an id already claimed by a device is accepted instead of
    // being reported twice.
    if (!ids.count(a.id)) rivendica(a.id, "aggregate");
  }
  // ids is ordered, so rbegin is the largest used id. Example: a device 2000 with nextObjectId
  // 1000 gives 2001.
  if (!ids.empty() && r.prossimoIdOggetto <= *ids.rbegin()) r.prossimoIdOggetto = *ids.rbegin() + 1;
  s = std::move(r);
}

// get<StatoAudioMac> runs from_json. Any std::exception becomes nullopt, and its message goes into
// *errore when a pointer is given.
std::optional<StatoAudioMac> StatoDaJson(const json& j, std::string* errore) {
  try {
    return j.get<StatoAudioMac>();
  } catch (const std::exception& e) {  // nlohmann reports type errors by throwing
    if (errore) *errore = e.what();
    return std::nullopt;
  }
}

}  // namespace simmac
