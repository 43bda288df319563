/*
 * Implements the Hal interface on top of piattaforma::Audio property calls, which is the only
 * state it holds. dispositivi() first keeps the devices that have input streams. It then marks
 * which are the default input and which are being captured, and which by other apps, expanding
 * each of those sets to the active sub-devices. For each kept device it picks its mute elements
 * and reads its mute state. imposta and leggi look the device id up again by UID on every call, so
 * no id is cached between calls and a device that has gone away is simply not found.
 */
#include "hal/core_audio_hal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "piattaforma/audio.h"
#include "piattaforma/proprieta.h"

namespace zittofono {
namespace {

using piattaforma::AudioObjectID;
using piattaforma::PropertyAddress;
namespace sel = piattaforma::sel;

using Insieme = std::set<AudioObjectID>;

// Defaults to global scope and the main element, the form used for system and device-wide
// properties.
PropertyAddress indirizzo(std::uint32_t selettore, std::uint32_t ambito = piattaforma::kScopeGlobal,
                          std::uint32_t elemento = piattaforma::kElementMain) {
  return PropertyAddress{selettore, ambito, elemento};
}

// Only reachable through NuovoCoreAudioHal; it holds a reference to the Audio object, not a copy.
class CoreAudioHal final : public Hal {
 public:
  explicit CoreAudioHal(piattaforma::Audio& audio) : audio_(audio) {}

  std::vector<Dispositivo> dispositivi() override;
  [[nodiscard]] bool imposta(const std::string& uid, const std::vector<std::uint32_t>& elementi,
                             bool muto) override;
  [[nodiscard]] std::optional<bool> leggi(const std::string& uid,
                                          const std::vector<std::uint32_t>& elementi) override;

 private:
  // tutti: devices some process is capturing from; daAltri: the subset used by processes whose
  // bundle ID does not begin with kBundleApp. Both hold active sub-devices too after espandi.
  struct Ascolto {
    Insieme tutti;
    Insieme daAltri;
  };

  // nullopt when the property is absent; otherwise whatever LeggiU32 yields, which may itself be
  // empty.
  std::optional<std::uint32_t> u32(AudioObjectID oggetto, std::uint32_t selettore,
                                   std::uint32_t ambito = piattaforma::kScopeGlobal,
                                   std::uint32_t elemento = piattaforma::kElementMain);
  std::optional<std::string> stringa(AudioObjectID oggetto, std::uint32_t selettore);
  std::vector<AudioObjectID> ids(AudioObjectID oggetto, std::uint32_t selettore,
                                 std::uint32_t ambito = piattaforma::kScopeGlobal);
  std::uint32_t canaliIngresso(AudioObjectID dispositivo);
  bool comandabile(AudioObjectID dispositivo, std::uint32_t elemento);
  std::optional<std::vector<std::uint32_t>> elementiMuto(AudioObjectID dispositivo);
  std::optional<bool> letturaMuto(AudioObjectID dispositivo,
                                  const std::vector<std::uint32_t>& elementi);
  Insieme espandi(const Insieme& insieme);
  Ascolto inAscolto(const std::vector<AudioObjectID>& ingressi);
  bool SistemaRecente();
  std::optional<AudioObjectID> idPerUid(const std::string& uid);

  piattaforma::Audio& audio_;
  // Root object for the device list, the default input and the process list.
  const AudioObjectID sistema_ = piattaforma::kSystemObject;
};

std::optional<std::uint32_t> CoreAudioHal::u32(AudioObjectID oggetto, std::uint32_t selettore,
                                               std::uint32_t ambito, std::uint32_t elemento) {
  const PropertyAddress a = indirizzo(selettore, ambito, elemento);
  if (!audio_.HasProperty(oggetto, a)) return std::nullopt;
  return piattaforma::LeggiU32(audio_, oggetto, a).valore;
}

std::optional<std::string> CoreAudioHal::stringa(AudioObjectID oggetto, std::uint32_t selettore) {
  return piattaforma::LeggiStringa(audio_, oggetto, indirizzo(selettore)).valore;
}

std::vector<AudioObjectID> CoreAudioHal::ids(AudioObjectID oggetto, std::uint32_t selettore,
                                             std::uint32_t ambito) {
  // A list that cannot be read counts as empty: nothing in it can be muted.
  return piattaforma::LeggiIds(audio_, oggetto, indirizzo(selettore, ambito))
      .valore.value_or(std::vector<AudioObjectID>{});
}

// Sums the channels over every buffer of the input stream configuration; any failure or an empty
// reply gives 0, which elementiMuto reads as no channel to mute. Example: two buffers of one
// channel each give 2, so channels 1 and 2 are checked.
std::uint32_t CoreAudioHal::canaliIngresso(AudioObjectID dispositivo) {
  const PropertyAddress a = indirizzo(sel::kStreamConfiguration, piattaforma::kScopeInput);
  std::uint32_t dimensione = 0;
  if (audio_.GetPropertyDataSize(dispositivo, a, 0, nullptr, &dimensione) != piattaforma::kNoError ||
      dimensione == 0) {
    return 0;
  }
  // Kept in 8-byte words: the buffer list holds pointers.
  std::vector<std::uint64_t> memoria((dimensione + 7) / 8);
  // In: room available; out: bytes actually delivered, which bounds everything read below.
  std::uint32_t consegnati = dimensione;
  if (audio_.GetPropertyData(dispositivo, a, 0, nullptr, &consegnati, memoria.data()) !=
      piattaforma::kNoError) {
    return 0;
  }
  constexpr std::size_t kTesta = offsetof(piattaforma::AudioBufferList, mBuffers);
  // A reply shorter than the header does not even hold the buffer count.
  if (consegnati < kTesta) return 0;
  const auto* lista = reinterpret_cast<const piattaforma::AudioBufferList*>(memoria.data());
  // Only the buffers the system actually delivered are counted, whatever the
  // count field claims.
  const std::size_t leggibili = (consegnati - kTesta) / sizeof(piattaforma::AudioBuffer);
  // If mNumberBuffers says 4 but the bytes after the header hold only 2 buffer entries, just those
  // 2 are summed.
  const std::size_t buffer = std::min<std::size_t>(lista->mNumberBuffers, leggibili);
  std::uint64_t canali = 0;
  for (std::size_t i = 0; i < buffer; ++i) canali += lista->mBuffers[i].mNumberChannels;
  // Summed in 64 bits, then clamped to UINT32_MAX.
  return canali > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(canali);
}

// True only when the element has an input-scope mute property and the system reports it settable;
// a failed settable query counts as not settable.
bool CoreAudioHal::comandabile(AudioObjectID dispositivo, std::uint32_t elemento) {
  const PropertyAddress a = indirizzo(sel::kMute, piattaforma::kScopeInput, elemento);
  if (!audio_.HasProperty(dispositivo, a)) return false;
  bool impostabile = false;
  return audio_.IsPropertySettable(dispositivo, a, &impostabile) == piattaforma::kNoError &&
         impostabile;
}

// The main element is preferred, as a one-element list; otherwise every input channel from 1 to n
// must be settable. nullopt means the device cannot be muted, shown as "ha_muto" false in the
// list.
std::optional<std::vector<std::uint32_t>> CoreAudioHal::elementiMuto(AudioObjectID dispositivo) {
  if (comandabile(dispositivo, piattaforma::kElementMain)) {
    return std::vector<std::uint32_t>{piattaforma::kElementMain};
  }
  const std::uint32_t n = canaliIngresso(dispositivo);
  if (n < 1) return std::nullopt;
  std::vector<std::uint32_t> canali;
  canali.reserve(n);
  for (std::uint32_t c = 1; c <= n; ++c) {
    // One channel without a settable mute would leave the device half muted.
    if (!comandabile(dispositivo, c)) return std::nullopt;
    canali.push_back(c);
  }
  return canali;
}

// True only when every element reads non-zero, false when any reads 0, nullopt when any cannot be
// read; an empty list reads as true.
std::optional<bool> CoreAudioHal::letturaMuto(AudioObjectID dispositivo,
                                              const std::vector<std::uint32_t>& elementi) {
  bool tutti = true;
  for (std::uint32_t e : elementi) {
    const std::optional<std::uint32_t> v = u32(dispositivo, sel::kMute, piattaforma::kScopeInput, e);
    if (!v) return std::nullopt;
    if (*v == 0) tutti = false;
  }
  return tutti;
}

// Adds one level of active sub-devices: it walks the input set, not the growing result, so
// sub-devices of sub-devices are not added.
Insieme CoreAudioHal::espandi(const Insieme& insieme) {
  Insieme risultato = insieme;
  for (AudioObjectID id : insieme) {
    for (AudioObjectID sotto : ids(id, sel::kActiveSubDeviceList)) risultato.insert(sotto);
  }
  return risultato;
}

bool CoreAudioHal::SistemaRecente() {
  const std::optional<piattaforma::SystemVersion> v = audio_.GetSystemVersion();
  // An unknown version counts as not recent, so the process list is skipped.
  return v && v->major >= 14;
}

// On recent systems, processes without a readable IsRunningInput are skipped and left out of
// conIsRunningInput; those with value 1 add their input devices. serveRipiegoAscolto decides from
// both counts whether the device-level flag is used instead.
CoreAudioHal::Ascolto CoreAudioHal::inAscolto(const std::vector<AudioObjectID>& ingressi) {
  Ascolto a;
  std::int64_t processi = 0;
  std::int64_t conIsRunningInput = 0;
  if (SistemaRecente()) {
    const std::vector<AudioObjectID> lista = ids(sistema_, sel::kProcessObjectList);
    for (AudioObjectID processo : lista) {
      const std::optional<std::uint32_t> attivo = u32(processo, sel::kProcessIsRunningInput);
      if (!attivo) continue;
      ++conIsRunningInput;
      if (*attivo != 1) continue;
      const std::vector<AudioObjectID> usati =
          ids(processo, sel::kProcessDevices, piattaforma::kScopeInput);
      a.tutti.insert(usati.begin(), usati.end());
      // An unreadable bundle ID is taken as empty text.
      const std::string bundle = stringa(processo, sel::kProcessBundleID).value_or("");
      if (!bundle.starts_with(kBundleApp)) a.daAltri.insert(usati.begin(), usati.end());
    }
    processi = static_cast<std::int64_t>(lista.size());
  }
  if (serveRipiegoAscolto(processi, conIsRunningInput)) {
    for (AudioObjectID d : ingressi) {
      // An absent property compares unequal to 1, so the device is not marked; with no process
      // known, a running device goes into both sets.
      if (u32(d, sel::kIsRunningSomewhere) == 1u) {
        a.tutti.insert(d);
        a.daAltri.insert(d);
      }
    }
  }
  a.tutti = espandi(a.tutti);
  a.daAltri = espandi(a.daAltri);
  return a;
}

std::vector<Dispositivo> CoreAudioHal::dispositivi() {
  std::vector<AudioObjectID> ingressi;
  // Only devices with at least one input stream are kept, in the system's order.
  for (AudioObjectID d : ids(sistema_, sel::kDevices)) {
    if (!ids(d, sel::kStreams, piattaforma::kScopeInput).empty()) ingressi.push_back(d);
  }

  Insieme predefiniti;
  if (const std::optional<std::uint32_t> id = u32(sistema_, sel::kDefaultInputDevice)) {
    // Expanded so that the sub-devices of an aggregate default input are marked default too.
    predefiniti = espandi(Insieme{*id});
  }
  const Ascolto ascolto = inAscolto(ingressi);

  std::vector<Dispositivo> risultato;
  for (AudioObjectID d : ingressi) {
    std::optional<std::string> uid = stringa(d, sel::kDeviceUID);
    // An empty UID names nothing the journal or imposta could find again.
    if (!uid || uid->empty()) continue;
    std::optional<std::vector<std::uint32_t>> elementi = elementiMuto(d);
    // The name falls back to the UID; the transport type falls back to 0.
    std::string nome = stringa(d, sel::kName).value_or(*uid);
    const std::uint32_t trasporto = u32(d, sel::kTransportType).value_or(0);
    const bool predefinito = predefiniti.contains(d);
    const bool inUso = ascolto.tutti.contains(d);
    const bool daAltri = ascolto.daAltri.contains(d);
    const bool vero = MicrofonoVero(trasporto, predefinito, inUso);
    std::optional<bool> muto;
    // The mute is read only for devices that have mute elements; the rest keep muto unset, printed
    // as null.
    if (elementi) muto = letturaMuto(d, *elementi);
    risultato.push_back(Dispositivo{std::move(*uid), std::move(nome), vero, std::move(elementi),
                                    muto, predefinito, inUso, daAltri});
  }
  return risultato;
}

// Searches every device, not only inputs, on each call and returns the first UID match; a vanished
// device gives nullopt.
std::optional<AudioObjectID> CoreAudioHal::idPerUid(const std::string& uid) {
  for (AudioObjectID d : ids(sistema_, sel::kDevices)) {
    if (stringa(d, sel::kDeviceUID) == uid) return d;
  }
  return std::nullopt;
}

// False when the UID is not found or any element's write fails; the value is written as a 32-bit 1
// or 0.
bool CoreAudioHal::imposta(const std::string& uid, const std::vector<std::uint32_t>& elementi,
                           bool muto) {
  const std::optional<AudioObjectID> id = idPerUid(uid);
  if (!id) return false;
  const std::uint32_t valore = muto ? 1 : 0;
  bool tuttiRiusciti = true;
  // Every element is attempted even after a failure: stopping half way would
  // leave the device half muted for sure.
  for (std::uint32_t e : elementi) {
    if (audio_.SetPropertyData(*id, indirizzo(sel::kMute, piattaforma::kScopeInput, e), 0, nullptr,
                               sizeof valore, &valore) != piattaforma::kNoError) {
      tuttiRiusciti = false;
    }
  }
  return tuttiRiusciti;
}

std::optional<bool> CoreAudioHal::leggi(const std::string& uid,
                                        const std::vector<std::uint32_t>& elementi) {
  // nullopt when the device has gone or any element cannot be read.
  const std::optional<AudioObjectID> id = idPerUid(uid);
  if (!id) return std::nullopt;
  return letturaMuto(*id, elementi);
}

}  // namespace

// The returned Hal keeps a reference to audio, so audio must outlive it.
std::unique_ptr<Hal> NuovoCoreAudioHal(piattaforma::Audio& audio) {
  return std::make_unique<CoreAudioHal>(audio);
}

}  // namespace zittofono
