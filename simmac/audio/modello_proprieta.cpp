/*
 * Computes what a program would see when it queries or sets audio properties on a simulated Mac,
 * working from a StatoAudioMac snapshot. Every public entry point first has Risolvi pick the
 * system, a device, a process or a tap, and build that property's bytes, text, readability and
 * settability afresh as a Proprieta. The size, read, settable and write calls then apply the
 * platform's buffer rules to that value. Only ScriviProprieta changes the state, and it reports
 * each real change as a Cambio. Stream usages are read and written separately because their
 * contents belong to an IO proc, and Differenze derives change notices by comparing two snapshots.
 */
#include "audio/modello_proprieta.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "audio/oggetti_audio.h"

namespace simmac::modello {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// One property of one object as a program would see it.
struct Proprieta {
  // Every caller checks this first: anything but kNoError means the property is absent, and that
  // value is returned as the status.
  OSStatus esiste = kNoError;  // kErrBadObject / kErrUnknownProperty when not there
  // Kept apart from esiste so that HasProperty, size queries and settability still succeed for
  // properties whose read fails.
  OSStatus statoLettura = kNoError;  // a property that exists but cannot be read
  enum class Forma { kFisso, kLista, kStringa } forma = Forma::kFisso;
  // The raw value as copied to the caller. Its size is both the reported size and the exact size a
  // write must give.
  std::vector<std::uint8_t> byte;  // kFisso and kLista
  // Text for strings only. The reported size is that of a StringRef, not the length of the text.
  std::string testo;               // kStringa
  bool impostabile = false;
};

// Only esiste matters for an absent property; every other field keeps its default.
Proprieta Assente(OSStatus status) {
  Proprieta p;
  p.esiste = status;
  return p;
}

// Copies T's object bytes, so the size is sizeof(T): for example 4 for a uint32_t and 8 for the
// double sample rate.
template <typename T>
Proprieta Fissa(const T& valore, bool impostabile = false) {
  Proprieta p;
  p.byte.resize(sizeof(T));
  std::memcpy(p.byte.data(), &valore, sizeof(T));
  p.impostabile = impostabile;
  return p;
}

// Packs the ids back to back, sizeof(AudioObjectID) bytes each. An empty list gives zero bytes,
// and memcpy is skipped for it.
Proprieta Lista(const std::vector<AudioObjectID>& ids) {
  Proprieta p;
  p.forma = Proprieta::Forma::kLista;
  p.byte.resize(ids.size() * sizeof(AudioObjectID));
  if (!ids.empty()) std::memcpy(p.byte.data(), ids.data(), p.byte.size());
  return p;
}

// A string that cannot be read still exists: its read fails.
Proprieta Stringa(const std::optional<std::string>& testo) {
  Proprieta p;
  p.forma = Proprieta::Forma::kStringa;
  if (testo) p.testo = *testo;
  else p.statoLettura = kErrIllegalOperation;
  return p;
}

// Zero channels give only the header up to mBuffers, with mNumberBuffers 0. Otherwise there is
// room for one buffer, whose channel count is set.
Proprieta ListaBuffer(std::uint32_t canali) {
  Proprieta p;
  std::uint32_t nBuffer = canali > 0 ? 1 : 0;
  p.byte.assign(nBuffer ? BufferListBytes(1) : offsetof(AudioBufferList, mBuffers), 0);
  auto* lista = reinterpret_cast<AudioBufferList*>(p.byte.data());
  lista->mNumberBuffers = nBuffer;
  if (nBuffer) {
    AudioBuffer b;
    b.mNumberChannels = canali;
    std::memcpy(p.byte.data() + offsetof(AudioBufferList, mBuffers), &b, sizeof b);
  }
  return p;
}

// Linear searches by id: the first match wins, and nullptr means not found.
const SimDispositivo* TrovaDispositivo(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& d : s.dispositivi) {
    if (d.id == id) return &d;
  }
  return nullptr;
}
const SimProcesso* TrovaProcesso(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& p : s.processi) {
    if (p.id == id) return &p;
  }
  return nullptr;
}
const SimTap* TrovaTap(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& t : s.taps) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// A device without a transport is never an aggregate.
bool EAggregato(const SimDispositivo& d) {
  return d.transport &&
         (*d.transport == transport::kAggregate || *d.transport == transport::kAutoAggregate);
}

// System properties exist only at the main element, and their scope is not checked.
Proprieta DelSistema(const StatoAudioMac& s, const PropertyAddress& a) {
  if (a.element != kElementMain) return Assente(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kDevices: {
      std::vector<AudioObjectID> ids;
      for (const auto& d : s.dispositivi) ids.push_back(d.id);
      return Lista(ids);
    }
    // Both defaults are settable; ScriviProprieta checks the device id that is written.
    case sel::kDefaultInputDevice: return Fissa(s.defaultInput, true);
    case sel::kDefaultOutputDevice: return Fissa(s.defaultOutput, true);
    case sel::kProcessObjectList: {
      // With haOggettiProcesso false, the process list is absent rather than empty.
      if (!s.haOggettiProcesso) return Assente(kErrUnknownProperty);
      std::vector<AudioObjectID> ids;
      for (const auto& p : s.processi) ids.push_back(p.id);
      return Lista(ids);
    }
    default: return Assente(kErrUnknownProperty);
  }
}

// Only the input and output scopes have a channel count. Any other scope gives nullopt, which
// makes the stream configuration absent.
std::optional<std::uint32_t> CanaliDellAmbito(const SimDispositivo& d, std::uint32_t ambito) {
  if (ambito == kScopeInput) return d.canaliIngresso;
  if (ambito == kScopeOutput) return d.canaliUscita;
  return std::nullopt;
}

// A device's streams of one scope, in its order: an aggregate that lists its
// sub-devices' input streams has those first, then its own (its tap's).
std::vector<AudioObjectID> FlussiDellAmbito(const StatoAudioMac& s, const SimDispositivo& d,
                                            std::uint32_t ambito) {
  std::vector<AudioObjectID> ids;
  if (ambito == kScopeInput) {
    // Channels not covered by sub-device streams stay the device's own, and std::min keeps the
    // subtraction from wrapping. For example, 4 input channels and one 2-channel sub stream give
    // that stream's id, then the device's own stream for the other 2. A 4-channel sub stream would
    // leave no own stream.
    std::uint32_t propri = d.canaliIngresso;
    if (const SimAggregato* a = oggetti::AggregatoDi(s, d.id)) {
      for (const auto& st : a->flussiIngressoSotto) {
        ids.push_back(IdFlusso(st.dispositivo, true));
        propri -= std::min(propri, st.canali);
      }
    }
    if (propri > 0) ids.push_back(IdFlusso(d.id, true));
  } else if (ambito == kScopeOutput && d.canaliUscita > 0) {
    // Output has at most one stream, the device's own, and only when the device has output
    // channels.
    ids.push_back(IdFlusso(d.id, false));
  }
  return ids;
}

// Plain devices, and aggregates without sub-device input streams, get at most one buffer.
Proprieta ConfigurazioneIngresso(const StatoAudioMac& s, const SimDispositivo& d) {
  const SimAggregato* a = oggetti::AggregatoDi(s, d.id);
  if (!a || a->flussiIngressoSotto.empty()) return ListaBuffer(d.canaliIngresso);
  // One buffer per sub-device stream, in order, then one for the remaining own channels. For
  // example, 6 input channels with sub streams of 2 and 2 give buffers of 2, 2 and 2.
  std::vector<std::uint32_t> canali;
  std::uint32_t propri = d.canaliIngresso;
  for (const auto& st : a->flussiIngressoSotto) {
    canali.push_back(st.canali);
    propri -= std::min(propri, st.canali);
  }
  if (propri > 0) canali.push_back(propri);
  Proprieta p;
  const auto nBuffer = static_cast<std::uint32_t>(canali.size());
  // The list is sized for nBuffer buffers, and each entry is copied in at its offset after the
  // count.
  p.byte.assign(BufferListBytes(nBuffer), 0);
  auto* lista = reinterpret_cast<AudioBufferList*>(p.byte.data());
  lista->mNumberBuffers = nBuffer;
  for (std::uint32_t b = 0; b < nBuffer; ++b) {
    AudioBuffer bufferAudio;
    bufferAudio.mNumberChannels = canali[b];
    std::memcpy(p.byte.data() + offsetof(AudioBufferList, mBuffers) + b * sizeof(AudioBuffer),
                &bufferAudio, sizeof bufferAudio);
  }
  return p;
}

// The size of a stream usage for `flussi` streams; its value depends on the
// IO proc named in it, so the Macs read and write it (LeggiUsoDeiFlussi,
// ScriviUsoDeiFlussi).
Proprieta UsoDeiFlussi(std::uint32_t flussi) {
  Proprieta p;
  // The size covers the fields before mStreamIsOn plus one 4-byte flag per stream, so 2 streams
  // need that offset plus 8 bytes. The generic read fails and the generic write refuses it, so
  // only the size and settability come from here.
  p.byte.assign(offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * flussi, 0);
  p.statoLettura = kErrIllegalOperation;
  p.impostabile = true;
  return p;
}

Proprieta DelDispositivo(const StatoAudioMac& s, const SimDispositivo& d,
                         const PropertyAddress& a) {
  // Mute is keyed by element, so it is handled before the main-element check that every other
  // device property needs.
  if (a.selector == sel::kMute) {
    if (a.scope != kScopeInput) return Assente(kErrUnknownProperty);
    auto it = d.mutiIngresso.find(a.element);
    if (it == d.mutiIngresso.end()) return Assente(kErrUnknownProperty);
    // Settability comes from the individual element, not from the device.
    return Fissa(std::uint32_t{it->second.muto ? 1u : 0u}, it->second.impostabile);
  }
  if (a.element != kElementMain) return Assente(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kStreams: {
      std::vector<AudioObjectID> ids;
      // Any scope other than output includes input streams and any other than input includes
      // output ones, so a global query lists input streams first, then output.
      if (a.scope != kScopeOutput) ids = FlussiDellAmbito(s, d, kScopeInput);
      if (a.scope != kScopeInput) {
        for (AudioObjectID id : FlussiDellAmbito(s, d, kScopeOutput)) ids.push_back(id);
      }
      return Lista(ids);
    }
    case sel::kStreamConfiguration: {
      // The input configuration may be split per sub-device stream; output gives one buffer at
      // most.
      auto canali = CanaliDellAmbito(d, a.scope);
      if (!canali) return Assente(kErrUnknownProperty);
      if (a.scope == kScopeInput) return ConfigurazioneIngresso(s, d);
      return ListaBuffer(*canali);
    }
    case sel::kIOProcStreamUsage:
      // The usage size follows the number of streams in the chosen direction.
      if (a.scope != kScopeInput && a.scope != kScopeOutput) return Assente(kErrUnknownProperty);
      return UsoDeiFlussi(static_cast<std::uint32_t>(FlussiDellAmbito(s, d, a.scope).size()));
    case sel::kDeviceUID:
      // An empty UID makes the property unreadable, not absent.
      return Stringa(d.uid.empty() ? std::nullopt : std::optional<std::string>(d.uid));
    // A missing name is likewise present but unreadable.
    case sel::kName: return Stringa(d.name);
    case sel::kTransportType:
      // Without a transport there is no transport-type property at all.
      if (!d.transport) return Assente(kErrUnknownProperty);
      return Fissa(*d.transport);
    case sel::kIsRunningSomewhere:
      return Fissa(std::uint32_t{oggetti::InUsoAltrove(d) ? 1u : 0u});
    case sel::kNominalSampleRate: return Fissa(oggetti::FrequenzaNominale(s, d));
    case sel::kBufferFrameSize: return Fissa(d.bufferFrameSize);
    case sel::kActiveSubDeviceList:
      if (!EAggregato(d)) return Assente(kErrUnknownProperty);
      // Only aggregates, judged by transport type, have the active sub-device list.
      return Lista(d.activeSubDevices);
    default: return Assente(kErrUnknownProperty);
  }
}

Proprieta DelProcesso(const SimProcesso& p, const PropertyAddress& a) {
  if (a.element != kElementMain) return Assente(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kProcessIsRunningInput:
      // An unknown running-input state makes the property absent.
      if (!p.isRunningInput) return Assente(kErrUnknownProperty);
      return Fissa(std::uint32_t{*p.isRunningInput ? 1u : 0u});
    case sel::kProcessDevices:
      // The output scope always yields an empty list; any other scope returns the input devices.
      if (a.scope == kScopeOutput) return Lista({});
      return Lista(p.dispositiviIngresso);
    case sel::kProcessBundleID:
      // An empty bundle id makes the read fail while the property stays present.
      return Stringa(p.bundleId.empty() ? std::nullopt : std::optional<std::string>(p.bundleId));
    case sel::kProcessPID: return Fissa(p.pid);
    default: return Assente(kErrUnknownProperty);
  }
}

Proprieta DelTap(const StatoAudioMac& s, const SimTap& t, const PropertyAddress& a) {
  if (a.element != kElementMain) return Assente(kErrUnknownProperty);
  switch (a.selector) {
    // The format comes from the whole state, so every tap reports the same one.
    case sel::kTapFormat: return Fissa(oggetti::FormatoTapRiportato(s));
    case sel::kTapUID: return Stringa(t.description.uuid);
    default: return Assente(kErrUnknownProperty);
  }
}

// The order decides which object an id names: the system id first, then devices, processes and
// taps. Stream ids from IdFlusso are not looked up here.
Proprieta Risolvi(const StatoAudioMac& s, AudioObjectID oggetto, const PropertyAddress& a) {
  if (oggetto == kSystemObject) return DelSistema(s, a);
  if (const SimDispositivo* d = TrovaDispositivo(s, oggetto)) return DelDispositivo(s, *d, a);
  if (const SimProcesso* p = TrovaProcesso(s, oggetto)) return DelProcesso(*p, a);
  if (const SimTap* t = TrovaTap(s, oggetto)) return DelTap(s, *t, a);
  return Assente(kErrBadObject);
}

// Strings report the size of the reference handed out, not the length of the text.
std::uint32_t DimensioneDi(const Proprieta& p) {
  return p.forma == Proprieta::Forma::kStringa ? sizeof(StringRef)
                                             : static_cast<std::uint32_t>(p.byte.size());
}

}  // namespace

// Wildcards count only on the listener's side, and all three fields must match. A wildcard in
// cambiato matches only the same wildcard in cercato.
bool IndirizzoCorrisponde(const PropertyAddress& cercato, const PropertyAddress& cambiato) {
  return (cercato.selector == kSelectorWildcard || cercato.selector == cambiato.selector) &&
         (cercato.scope == kScopeWildcard || cercato.scope == cambiato.scope) &&
         (cercato.element == kElementWildcard || cercato.element == cambiato.element);
}

// Bit 30 is set, the device id is shifted left one bit, and the low bit is 0 for input and 1 for
// output. Device 44 gives 0x40000058 for input and 0x40000059 for output.
AudioObjectID IdFlusso(AudioObjectID dispositivo, bool ingresso) {
  return 0x40000000u | (dispositivo << 1) | (ingresso ? 0u : 1u);
}

bool OggettoEsiste(const StatoAudioMac& s, AudioObjectID oggetto) {
  return oggetto == kSystemObject || TrovaDispositivo(s, oggetto) || TrovaProcesso(s, oggetto) ||
         TrovaTap(s, oggetto);
}

bool HaProprieta(const StatoAudioMac& s, AudioObjectID oggetto, const PropertyAddress& a) {
  return Risolvi(s, oggetto, a).esiste == kNoError;
}

OSStatus DimensioneDati(const StatoAudioMac& s, AudioObjectID oggetto, const PropertyAddress& a,
                        std::uint32_t* outSize) {
  // statoLettura is not consulted here, so unreadable properties still report a size.
  if (!outSize) return kErrIllegalOperation;
  Proprieta p = Risolvi(s, oggetto, a);
  if (p.esiste != kNoError) return p.esiste;
  *outSize = DimensioneDi(p);
  return kNoError;
}

OSStatus LeggiProprieta(const StatoAudioMac& s, AudioObjectID oggetto, const PropertyAddress& a,
                        std::uint32_t* dimensione, void* dati) {
  Proprieta p = Risolvi(s, oggetto, a);
  if (p.esiste != kNoError) return p.esiste;
  // Readability is checked before the buffer pointers, so an unreadable property reports its own
  // status even when the buffer is null.
  if (p.statoLettura != kNoError) return p.statoLettura;
  // A null buffer is allowed only with a zero size; for a list that copies nothing and reports 0.
  if (!dimensione || (!dati && *dimensione > 0)) return kErrIllegalOperation;
  switch (p.forma) {
    case Proprieta::Forma::kLista: {
      // Only whole 4-byte ids are copied: 11 bytes round down to 8, giving two ids, and
      // *dimensione then reports what was copied.
      std::uint32_t entra = *dimensione / 4 * 4;
      std::uint32_t quanti = std::min<std::uint32_t>(entra, DimensioneDi(p));
      if (quanti) std::memcpy(dati, p.byte.data(), quanti);
      *dimensione = quanti;
      return kNoError;
    }
    case Proprieta::Forma::kStringa: {
      if (*dimensione < sizeof(StringRef)) return kErrBadPropertySize;
      // A new StringRef is made on each read, and the reference itself is copied into the caller's
      // buffer.
      StringRef riferimento = MakeString(p.testo);
      std::memcpy(dati, &riferimento, sizeof riferimento);
      *dimensione = sizeof riferimento;
      return kNoError;
    }
    case Proprieta::Forma::kFisso:
      // Larger buffers are accepted, and *dimensione is cut back to the value's size.
      if (*dimensione < p.byte.size()) return kErrBadPropertySize;
      std::memcpy(dati, p.byte.data(), p.byte.size());
      *dimensione = static_cast<std::uint32_t>(p.byte.size());
      return kNoError;
  }
  // Reached only if forma holds a value outside the enum.
  return kErrIllegalOperation;
}

OSStatus ProprietaImpostabile(const StatoAudioMac& s, AudioObjectID oggetto,
                              const PropertyAddress& a, bool* outSettable) {
  if (!outSettable) return kErrIllegalOperation;
  Proprieta p = Risolvi(s, oggetto, a);
  // An absent property returns its status and leaves *outSettable untouched.
  if (p.esiste != kNoError) return p.esiste;
  *outSettable = p.impostabile;
  return kNoError;
}

OSStatus ScriviProprieta(StatoAudioMac& s, AudioObjectID oggetto, const PropertyAddress& a,
                         std::uint32_t dimensione, const void* dati,
                         std::vector<Cambio>* cambiato) {
  Proprieta p = Risolvi(s, oggetto, a);
  if (p.esiste != kNoError) return p.esiste;
  if (!p.impostabile) return kErrIllegalOperation;
  // A write must give exactly the value's size, which is 4 bytes for defaults and mutes.
  if (dimensione != p.byte.size() || !dati) return kErrBadPropertySize;
  std::uint32_t valore = 0;
  // Reads the first 4 bytes as the new value, the size of the settable fixed values.
  std::memcpy(&valore, dati, sizeof valore);
  // Records a change only when the caller passed a list to collect changes in.
  auto annota = [&](AudioObjectID o) {
    if (cambiato) cambiato->push_back({o, a});
  };
  if (oggetto == kSystemObject) {
    // On the system object only the two default selectors are settable, so anything other than
    // output here is the default input.
    bool uscita = a.selector == sel::kDefaultOutputDevice;
    const SimDispositivo* d = TrovaDispositivo(s, valore);
    // The new default must be a known device with channels in that direction; a device with no
    // output channels is refused as the default output.
    if (!d || (uscita ? d->canaliUscita : d->canaliIngresso) == 0) return kErrBadDevice;
    AudioObjectID& destinazione = uscita ? s.defaultOutput : s.defaultInput;
    // Writing the current value succeeds without recording a change.
    if (destinazione != valore) {
      destinazione = valore;
      annota(kSystemObject);
    }
    return kNoError;
  }
  // A stream usage belongs to an IO proc: its Mac writes it.
  if (a.selector == sel::kIOProcStreamUsage) return kErrIllegalOperation;
  // The only other settable property is a device's input mute.
  SimDispositivo* d = s.TrovaDispositivo(oggetto);
  // Risolvi has already found this mute element, so the lookup succeeds.
  SimMuto& muto = d->mutiIngresso.at(a.element);
  if (d->ignoraMuto) return kNoError;  // the driver accepts and does nothing
  // Any non-zero value means muted, so 7 mutes just as 1 does.
  bool chiesto = valore != 0;
  if (muto.muto != chiesto) {
    muto.muto = chiesto;
    annota(oggetto);
  }
  return kNoError;
}

std::uint32_t NumeroFlussi(const StatoAudioMac& s, AudioObjectID dispositivo,
                           std::uint32_t ambito) {
  const SimDispositivo* d = TrovaDispositivo(s, dispositivo);
  // An unknown device has 0 streams.
  return d ? static_cast<std::uint32_t>(FlussiDellAmbito(s, *d, ambito).size()) : 0;
}

// Fills a caller's usage buffer from the stored per-stream flags in uso; streams beyond the length
// of uso read as on (1). Only mNumberStreams and the flags are written, so the IO proc id already
// in the buffer is kept.
OSStatus LeggiUsoDeiFlussi(const StatoAudioMac& s, AudioObjectID dispositivo,
                           const PropertyAddress& a, const std::vector<std::uint8_t>& uso,
                           std::uint32_t* dimensione, void* dati) {
  Proprieta p = Risolvi(s, dispositivo, a);
  if (p.esiste != kNoError) return p.esiste;
  if (!dimensione || !dati) return kErrIllegalOperation;
  // The buffer must hold a flag for every stream of this direction.
  if (*dimensione < p.byte.size()) return kErrBadPropertySize;
  const std::uint32_t flussi = NumeroFlussi(s, dispositivo, a.scope);
  auto* destinazione = static_cast<std::uint8_t*>(dati);
  std::memcpy(destinazione + offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams), &flussi, 4);
  for (std::uint32_t i = 0; i < flussi; ++i) {
    std::uint32_t acceso = i < uso.size() ? uso[i] : 1u;
    std::memcpy(destinazione + offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * i,
                &acceso, 4);
  }
  *dimensione = static_cast<std::uint32_t>(p.byte.size());
  return kNoError;
}

// Parses a usage written by a program into uso, one 0/1 byte per stream, replacing what uso held.
OSStatus ScriviUsoDeiFlussi(const StatoAudioMac& s, AudioObjectID dispositivo,
                            const PropertyAddress& a, std::uint32_t dimensione, const void* dati,
                            std::vector<std::uint8_t>* uso) {
  Proprieta p = Risolvi(s, dispositivo, a);
  if (p.esiste != kNoError) return p.esiste;
  if (!dati || !uso) return kErrIllegalOperation;
  // Too short to hold the stream count.
  if (dimensione < offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn))
    return kErrBadPropertySize;
  const auto* sorgente = static_cast<const std::uint8_t*>(dati);
  std::uint32_t flussi = 0;
  std::memcpy(&flussi, sorgente + offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams), 4);
  // The usage names every stream of the direction, as the system requires.
  if (flussi != NumeroFlussi(s, dispositivo, a.scope)) return kErrIllegalOperation;
  // Checked after the count, so the required size belongs to the validated number of streams.
  if (dimensione < p.byte.size()) return kErrBadPropertySize;
  std::vector<std::uint8_t> flag(flussi);
  for (std::uint32_t i = 0; i < flussi; ++i) {
    std::uint32_t acceso = 0;
    std::memcpy(&acceso, sorgente + offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * i,
                4);
    flag[i] = acceso != 0;
  }
  *uso = std::move(flag);
  return kNoError;
}

// Reads the IO proc id from the start of the buffer; a null buffer, or one too short for the bytes
// before mNumberStreams, gives 0.
AudioDeviceIOProcID ProcDellUso(std::uint32_t dimensione, const void* dati) {
  if (!dati || dimensione < offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams)) return 0;
  AudioDeviceIOProcID id = 0;
  std::memcpy(&id, dati, sizeof id);
  return id;
}

// Compares two snapshots and lists the addresses a program would be told about, system changes
// first.
std::vector<Cambio> Differenze(const StatoAudioMac& prima, const StatoAudioMac& dopo) {
  std::vector<Cambio> cambi;
  auto sistema = [&](std::uint32_t selector) {
    cambi.push_back({kSystemObject, {selector, kScopeGlobal, kElementMain}});
  };
  if (prima.defaultOutput != dopo.defaultOutput) sistema(sel::kDefaultOutputDevice);
  if (prima.defaultInput != dopo.defaultInput) sistema(sel::kDefaultInputDevice);
  std::vector<AudioObjectID> idsPrima, idsDopo;
  for (const auto& d : prima.dispositivi) idsPrima.push_back(d.id);
  for (const auto& d : dopo.dispositivi) idsDopo.push_back(d.id);
  // Device and process lists are compared in order, so reordering them also counts as a change.
  if (idsPrima != idsDopo) sistema(sel::kDevices);
  std::vector<AudioObjectID> procPrima, procDopo;
  for (const auto& p : prima.processi) procPrima.push_back(p.id);
  for (const auto& p : dopo.processi) procDopo.push_back(p.id);
  if (procPrima != procDopo) sistema(sel::kProcessObjectList);
  for (const auto& d : dopo.dispositivi) {
    const SimDispositivo* vecchio = TrovaDispositivo(prima, d.id);
    // Devices new in dopo get no per-device notices. Only elements present in dopo are checked for
    // mute changes, and a new element counts as changed.
    if (!vecchio) continue;
    for (const auto& [elemento, muto] : d.mutiIngresso) {
      auto it = vecchio->mutiIngresso.find(elemento);
      if (it == vecchio->mutiIngresso.end() || it->second.muto != muto.muto) {
        cambi.push_back({d.id, {sel::kMute, kScopeInput, elemento}});
      }
    }
    if (oggetti::InUsoAltrove(*vecchio) != oggetti::InUsoAltrove(d)) {
      cambi.push_back({d.id, {sel::kIsRunningSomewhere, kScopeGlobal, kElementMain}});
    }
    if (oggetti::FrequenzaNominale(prima, *vecchio) != oggetti::FrequenzaNominale(dopo, d)) {
      cambi.push_back({d.id, {sel::kNominalSampleRate, kScopeGlobal, kElementMain}});
    }
  }
  const AudioStreamBasicDescription formatoPrima = oggetti::FormatoTapRiportato(prima);
  const AudioStreamBasicDescription formatoDopo = oggetti::FormatoTapRiportato(dopo);
  // The tap format is compared byte by byte. When it differs, a notice goes to every tap present
  // in both snapshots.
  if (std::memcmp(&formatoPrima, &formatoDopo, sizeof formatoPrima) != 0) {
    for (const auto& t : dopo.taps) {
      if (TrovaTap(prima, t.id))
        cambi.push_back({t.id, {sel::kTapFormat, kScopeGlobal, kElementMain}});
    }
  }
  return cambi;
}

}  // namespace simmac::modello
