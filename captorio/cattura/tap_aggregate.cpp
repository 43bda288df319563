#include "cattura/tap_aggregate.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cattura/io_proc.h"
#include "cattura/primer.h"
#include "comune/per_riga.h"
#include "piattaforma/proprieta.h"
#include "base/diagnostica.h"

namespace captorio {
namespace {

using piattaforma::AudioObjectID;
using piattaforma::AudioStreamBasicDescription;
using piattaforma::PropertyAddress;

constexpr PropertyAddress kIndirizzoFormatoTap{piattaforma::sel::kTapFormat};
constexpr PropertyAddress kIndirizzoDefaultOutput{piattaforma::sel::kDefaultOutputDevice};
constexpr PropertyAddress kIndirizzoUID{piattaforma::sel::kDeviceUID};
constexpr PropertyAddress kIndirizzoFrequenza{piattaforma::sel::kNominalSampleRate};
constexpr PropertyAddress kIndirizzoFlussiIngresso{piattaforma::sel::kStreams,
                                                   piattaforma::kScopeInput};
constexpr PropertyAddress kIndirizzoConfigurazioneIngresso{piattaforma::sel::kStreamConfiguration,
                                                           piattaforma::kScopeInput};
constexpr PropertyAddress kIndirizzoUsoFlussi{piattaforma::sel::kIOProcStreamUsage,
                                              piattaforma::kScopeInput};

// The rate ends up truncated into 32-bit header fields: it must be a finite
// number that fits them.
bool FrequenzaUsabile(double frequenza) {
  return std::isfinite(frequenza) && frequenza > 0 &&
         frequenza <= std::numeric_limits<std::int32_t>::max();
}

bool Planare(const AudioStreamBasicDescription& formato) {
  return (formato.mFormatFlags & piattaforma::kFormatFlagIsNonInterleaved) != 0;
}

[[nodiscard]] piattaforma::OSStatus LeggiFormatoTap(Ambiente& a, AudioStreamBasicDescription* formato) {
  *formato = AudioStreamBasicDescription{};
  std::uint32_t size = sizeof(AudioStreamBasicDescription);
  return a.audio.GetPropertyData(a.stato.gTapID, kIndirizzoFormatoTap, 0, nullptr, &size,
                                 formato);
}

}  // namespace

bool FormatoAccettato(const AudioStreamBasicDescription& formato) {
  const bool rateUsabile = FrequenzaUsabile(formato.mSampleRate);
  return formato.mFormatID == piattaforma::kAudioFormatLinearPCM &&
         (formato.mFormatFlags & piattaforma::kFormatFlagIsFloat) != 0 &&
         formato.mBitsPerChannel == 32 && formato.mChannelsPerFrame >= 1 && rateUsabile;
}

int CreaTapELeggiFormato(Ambiente& a) {
  StatoCattura& s = a.stato;
  piattaforma::TapDescription descrizione;
  descrizione.name = "ZimbranoCATap";
  descrizione.uuid = a.audio.NewUUID();
  descrizione.muteBehavior = 0;  // unmuted: the tapped audio keeps playing
  descrizione.isPrivate = true;
  descrizione.stereoGlobal = true;  // every process, mixed to stereo, none excluded
  s.gTapUUID = descrizione.uuid;

  AudioObjectID tap = 0;
  if (!CheckStatus(a.audio.CreateProcessTap(descrizione, &tap), "AudioHardwareCreateProcessTap")) {
    return kUscitaTap;
  }
  s.gTapID = tap;
  LogInfo("tap creato, AudioObjectID=%u", tap);

  if (!CheckStatus(LeggiFormatoTap(a, &s.gFormato),
                   "AudioObjectGetPropertyData(kAudioTapPropertyFormat)")) {
    return kUscitaTap;
  }
  const AudioStreamBasicDescription& f = s.gFormato;
  LogInfo("formato tap: sampleRate=%.0f channels=%u bitsPerChannel=%u flags=0x%x", f.mSampleRate,
          f.mChannelsPerFrame, f.mBitsPerChannel, f.mFormatFlags);
  if (!FormatoAccettato(f)) {
    // The text is read as it is. The tiers it names are the caller's ways
    // of going on without this capture; here there is only the exit code.
    LogError("formato tap non Float32 PCM: nessuna conversione implementata, esco (exit 12) — "
             "il chiamante degrada a TIER 2/3");
    return kUscitaFormato;
  }
  return kUscitaOk;
}

void DistruggiTap(Ambiente& a) {
  if (a.stato.gTapID == 0) return;
  (void)CheckStatus(a.audio.DestroyProcessTap(a.stato.gTapID), "AudioHardwareDestroyProcessTap");
  a.stato.gTapID = 0;
}

namespace {

// The aggregate's nominal rate, absent (after logging) when it cannot be read
// or is no usable rate.
std::optional<double> LeggiFrequenzaAggregate(Ambiente& a) {
  const piattaforma::Letto<double> letto =
      piattaforma::LeggiF64(a.audio, a.stato.gAggregateID, kIndirizzoFrequenza);
  if (!CheckStatus(letto.stato,
                   "AudioObjectGetPropertyData(kAudioDevicePropertyNominalSampleRate)")) {
    return std::nullopt;
  }
  if (!letto.valore || !FrequenzaUsabile(*letto.valore)) {
    LogError("frequenza nominale dell'aggregate non valida (%.0f)", letto.valore.value_or(0));
    return std::nullopt;
  }
  return letto.valore;
}

// The clock device's nominal rate, absent (after logging) when it cannot be
// read.
std::optional<double> LeggiFrequenzaOrologio(Ambiente& a) {
  const piattaforma::Letto<double> letto =
      piattaforma::LeggiF64(a.audio, a.stato.gDeviceOrologio, kIndirizzoFrequenza);
  if (!CheckStatus(letto.stato,
                   "AudioObjectGetPropertyData(kAudioDevicePropertyNominalSampleRate)")) {
    return std::nullopt;
  }
  return letto.valore;
}

// Creates the aggregate on the default output: 0, or 13 with no aggregate.
int CreaAggregate(Ambiente& a) {
  StatoCattura& s = a.stato;
  const piattaforma::Letto<std::uint32_t> predefinito =
      piattaforma::LeggiU32(a.audio, piattaforma::kSystemObject, kIndirizzoDefaultOutput);
  if (!CheckStatus(predefinito.stato,
                   "AudioObjectGetPropertyData(kAudioHardwarePropertyDefaultOutputDevice)")) {
    return kUscitaRisorse;
  }
  const AudioObjectID device = predefinito.valore.value_or(piattaforma::kUnknownObject);
  const piattaforma::Letto<std::string> uidLetto =
      piattaforma::LeggiStringa(a.audio, device, kIndirizzoUID);
  if (!CheckStatus(uidLetto.stato, "AudioObjectGetPropertyData(kAudioDevicePropertyDeviceUID)")) {
    return kUscitaRisorse;
  }
  if (!uidLetto.valore) {
    LogError("il device di output di default (AudioObjectID=%u) non ha un UID: niente aggregate",
             device);
    return kUscitaRisorse;
  }
  const std::string& uid = *uidLetto.valore;
  LogInfo("device di output di default (anchor aggregate): %s", comune::PerRiga(uid).c_str());

  const nlohmann::json descrizione = {
      {"name", "ZimbranoCATap-Aggregate"},
      {"uid", a.audio.NewUUID()},
      {"master", uid},
      {"private", true},
      {"stacked", false},
      {"tapautostart", true},
      {"subdevices", nlohmann::json::array({{{"uid", uid}}})},
      {"taps", nlohmann::json::array({{{"uid", s.gTapUUID}, {"drift", true}}})},
  };
  AudioObjectID aggregate = 0;
  if (!CheckStatus(a.audio.CreateAggregateDevice(descrizione, &aggregate),
                   "AudioHardwareCreateAggregateDevice")) {
    s.gAggregateID = 0;
    return kUscitaRisorse;
  }
  s.gAggregateID = aggregate;
  s.gDeviceOrologio = device;
  LogInfo("aggregate device creato, AudioObjectID=%u", aggregate);
  s.gFrequenzaOrologio = LeggiFrequenzaOrologio(a).value_or(0);
  return kUscitaOk;
}

}  // namespace

int CostruisciAggregate(Ambiente& a) {
  StatoCattura& s = a.stato;
  if (const int codice = CreaAggregate(a); codice != kUscitaOk) return codice;
  const double tap = s.gFormato.mSampleRate;
  const std::optional<double> frequenza = LeggiFrequenzaAggregate(a);
  if (!frequenza) {
    LogError("non so a che frequenza l'aggregate consegna i frame: annuncio quella del tap "
             "(%.0f Hz)",
             tap);
  }
  s.gFrequenzaConsegna = frequenza.value_or(tap);
  // A stereo global tap is reported to state 48 kHz whatever its device
  // runs at, while the frames come at the rate of the aggregate's clock.
  if (s.gFrequenzaConsegna != tap) {
    LogInfo("il tap dichiara %.0f Hz ma l'aggregate consegna i frame a %.0f Hz (la frequenza "
            "del device di output): annuncio %.0f Hz",
            tap, s.gFrequenzaConsegna, s.gFrequenzaConsegna);
  }
  return kUscitaOk;
}

namespace {

// A device's input streams; 0 (after logging) when they cannot be read.
std::uint32_t ContaFlussiIngresso(Ambiente& a, AudioObjectID device) {
  const piattaforma::Letto<std::vector<AudioObjectID>> flussi =
      piattaforma::LeggiIds(a.audio, device, kIndirizzoFlussiIngresso);
  if (!CheckStatus(flussi.stato, "AudioObjectGetPropertyData(kAudioDevicePropertyStreams)")) {
    return 0;
  }
  return static_cast<std::uint32_t>(flussi.valore ? flussi.valore->size() : 0);
}

// The buffers a device's input streams take in an IO cycle's input list;
// absent (after logging) when its configuration cannot be read.
std::optional<std::uint32_t> ContaBufferIngresso(Ambiente& a, AudioObjectID device) {
  std::uint32_t size = 0;
  if (!CheckStatus(a.audio.GetPropertyDataSize(device, kIndirizzoConfigurazioneIngresso, 0, nullptr,
                                               &size),
                   "AudioObjectGetPropertyDataSize(kAudioDevicePropertyStreamConfiguration)")) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> memoria(size / sizeof(std::uint64_t) + 1);
  size = static_cast<std::uint32_t>(memoria.size() * sizeof(std::uint64_t));
  if (!CheckStatus(a.audio.GetPropertyData(device, kIndirizzoConfigurazioneIngresso, 0, nullptr,
                                           &size, memoria.data()),
                   "AudioObjectGetPropertyData(kAudioDevicePropertyStreamConfiguration)")) {
    return std::nullopt;
  }
  if (size < sizeof(std::uint32_t)) return std::nullopt;
  return reinterpret_cast<const piattaforma::AudioBufferList*>(memoria.data())->mNumberBuffers;
}

// An aggregate lists its sub-devices' input streams before its tap's: with a
// headset or an audio interface as the output, the first input buffers are a
// microphone's. The callback is pointed past them, and they are switched off
// for our IO proc, since starting them would open the microphone (its
// prompt, the orange indicator). Before the IO proc starts.
void PuntaAiFlussiDelTap(Ambiente& a, piattaforma::AudioDeviceIOProcID ioProc) {
  StatoCattura& s = a.stato;
  s.gCtx.primoBufferTap = 0;
  const std::uint32_t delDevice = ContaFlussiIngresso(a, s.gDeviceOrologio);
  if (delDevice == 0) return;
  const std::uint32_t tutti = ContaFlussiIngresso(a, s.gAggregateID);
  // The tap's own stream is the one after them; an aggregate that lists
  // only its tap's has nothing to skip.
  if (tutti <= delDevice) return;
  const std::optional<std::uint32_t> buffer = ContaBufferIngresso(a, s.gDeviceOrologio);
  if (!buffer) {
    LogError("non so quanti buffer d'ingresso ha il device di output: leggo dal primo, che può "
             "essere il suo microfono");
    return;
  }
  s.gCtx.primoBufferTap = *buffer;
  LogInfo("l'aggregate elenca prima %u flussi d'ingresso del device di output (%u buffer): il tap "
          "parte dal buffer %u, quei flussi li spengo per il nostro IOProc",
          delDevice, *buffer, *buffer);

  std::vector<std::uint64_t> memoria(
      piattaforma::IOProcStreamUsageBytes(tutti) / sizeof(std::uint64_t) + 1);
  auto* byte = reinterpret_cast<unsigned char*>(memoria.data());
  std::memcpy(byte + offsetof(piattaforma::AudioHardwareIOProcStreamUsage, mIOProc), &ioProc,
              sizeof ioProc);
  std::memcpy(byte + offsetof(piattaforma::AudioHardwareIOProcStreamUsage, mNumberStreams), &tutti,
              sizeof tutti);
  for (std::uint32_t i = 0; i < tutti; ++i) {
    const std::uint32_t acceso = i < delDevice ? 0 : 1;
    std::memcpy(byte + offsetof(piattaforma::AudioHardwareIOProcStreamUsage, mStreamIsOn) +
                    i * sizeof(std::uint32_t),
                &acceso, sizeof acceso);
  }
  const auto size = static_cast<std::uint32_t>(piattaforma::IOProcStreamUsageBytes(tutti));
  if (!CheckStatus(a.audio.SetPropertyData(s.gAggregateID, kIndirizzoUsoFlussi, 0, nullptr, size,
                                           memoria.data()),
                   "AudioObjectSetPropertyData(kAudioDevicePropertyIOProcStreamUsage)")) {
    LogError("flussi d'ingresso del device di output NON spenti per il nostro IOProc: il suo "
             "microfono può aprirsi (e chiedere il permesso) mentre catturo");
  }
}

}  // namespace

namespace {

// Whether a teardown reports what the platform refuses: the dismantling of
// a built aggregate does; undoing a build that just failed does not, as its
// own failure is the one already reported.
enum class Guasti { kRiportati, kIgnorati };

bool Riuscito(piattaforma::OSStatus stato, std::string_view operazione, Guasti guasti) {
  if (guasti == Guasti::kIgnorati) return stato == piattaforma::kNoError;
  return CheckStatus(stato, operazione);
}

// Walks back from whatever exists (started, IO proc, aggregate) to nothing.
void Smonta(Ambiente& a, Guasti guasti) {
  StatoCattura& s = a.stato;
  if (s.gAggregateID != 0 && s.gAvviato && s.gIOProcID != 0) {
    (void)Riuscito(a.audio.DeviceStop(s.gAggregateID, s.gIOProcID), "AudioDeviceStop", guasti);
  }
  s.gAvviato = false;
  if (s.gAggregateID != 0 && s.gIOProcID != 0) {
    (void)Riuscito(a.audio.DestroyIOProcID(s.gAggregateID, s.gIOProcID),
                   "AudioDeviceDestroyIOProcID", guasti);
  }
  s.gIOProcID = 0;
  if (s.gAggregateID != 0) {
    (void)Riuscito(a.audio.DestroyAggregateDevice(s.gAggregateID),
                   "AudioHardwareDestroyAggregateDevice", guasti);
  }
  s.gAggregateID = 0;
}

}  // namespace

int AvviaIOAggregate(Ambiente& a) {
  StatoCattura& s = a.stato;
  const AudioObjectID aggregate = s.gAggregateID;
  piattaforma::AudioDeviceIOProcID ioProc = 0;
  if (!CheckStatus(a.audio.CreateIOProcID(aggregate, CaptorioIOProc, &s.gCtx, &ioProc),
                   "AudioDeviceCreateIOProcID")) {
    s.gIOProcID = 0;
    Smonta(a, Guasti::kIgnorati);
    return kUscitaRisorse;
  }
  s.gIOProcID = ioProc;
  PuntaAiFlussiDelTap(a, ioProc);
  if (!CheckStatus(a.audio.DeviceStart(aggregate, ioProc), "AudioDeviceStart")) {
    Smonta(a, Guasti::kIgnorati);
    return kUscitaRisorse;
  }
  s.gAvviato = true;
  return kUscitaOk;
}

int CostruisciAggregateEAvvia(Ambiente& a) {
  if (const int codice = CostruisciAggregate(a); codice != kUscitaOk) return codice;
  return AvviaIOAggregate(a);
}

void SmontaAggregate(Ambiente& a) { Smonta(a, Guasti::kRiportati); }

bool FormatoTapAncoraQuello(Ambiente& a) {
  StatoCattura& s = a.stato;
  AudioStreamBasicDescription nuovo{};
  if (!CheckStatus(LeggiFormatoTap(a, &nuovo),
                   "rilettura kAudioTapPropertyFormat dopo cambio device")) {
    return false;
  }
  if (nuovo.mFormatID != piattaforma::kAudioFormatLinearPCM ||
      (nuovo.mFormatFlags & piattaforma::kFormatFlagIsFloat) == 0 || nuovo.mBitsPerChannel != 32) {
    LogError("il tap NON è più Float32 PCM col device nuovo (formatID=0x%x flags=0x%x bit=%u): "
             "l'header non può raccontarlo, esco (exit 14)",
             nuovo.mFormatID, nuovo.mFormatFlags, nuovo.mBitsPerChannel);
    return false;
  }
  if (nuovo.mSampleRate != s.gFormato.mSampleRate ||
      nuovo.mChannelsPerFrame != s.gFormato.mChannelsPerFrame) {
    LogError("formato del tap CAMBIATO col device nuovo (%.0fHz/%uch -> %.0fHz/%uch): l'header "
             "non può raccontarlo, esco (exit 14)",
             s.gFormato.mSampleRate, s.gFormato.mChannelsPerFrame, nuovo.mSampleRate,
             nuovo.mChannelsPerFrame);
    return false;
  }
  const bool planare = Planare(nuovo);
  if (planare != s.gCtx.planar) {
    LogInfo("layout buffer del tap cambiato col device nuovo (%s -> %s): aggiorno il producer, "
            "l'header resta valido",
            s.gCtx.planar ? "planare" : "interleaved", planare ? "planare" : "interleaved");
    s.gCtx.planar = planare;
  }
  s.gFormato = nuovo;
  return true;
}

void RegistraListenerDefaultOutput(Ambiente& a) {
  auto flag = a.stato.gDeviceCambiato;
  const piattaforma::OSStatus status = a.audio.AddPropertyListener(
      piattaforma::kSystemObject, kIndirizzoDefaultOutput,
      [flag](std::uint32_t, const PropertyAddress*) { flag->exchange(1); });
  if (!CheckStatus(status, "AudioObjectAddPropertyListenerBlock(defaultOutput)")) {
    LogError("cambio device NON rilevabile in questa sessione: se stacchi le cuffie l'audio di "
             "sistema può fermarsi senza ricostruzione");
  }
}

void RegistraListenerFrequenza(Ambiente& a) {
  const StatoCattura& s = a.stato;
  auto flag = s.gFrequenzaCambiata;
  // The clock device tells of its own change; the aggregate, of the rate it
  // settled on, which may come a moment later.
  for (const AudioObjectID oggetto : {s.gDeviceOrologio, s.gAggregateID}) {
    const piattaforma::OSStatus status = a.audio.AddPropertyListener(
        oggetto, kIndirizzoFrequenza,
        [flag](std::uint32_t, const PropertyAddress*) { flag->exchange(1); });
    if (!CheckStatus(status, "AudioObjectAddPropertyListenerBlock(nominalSampleRate)")) {
      LogError("cambio di frequenza del device NON rilevabile in questa sessione: se cambia, "
               "l'header non dirà più il vero");
      return;
    }
  }
}

namespace {

// The line of a stream whose frames would no longer come at the announced
// rate.
void DiciFrequenzaCambiata(const StatoCattura& s, double nuova) {
  LogError("formato del tap CAMBIATO col device nuovo (%.0fHz/%uch -> %.0fHz/%uch): l'header "
           "non può raccontarlo, esco (exit 14)",
           s.gFrequenzaConsegna, s.gFormato.mChannelsPerFrame, nuova,
           s.gFormato.mChannelsPerFrame);
}

}  // namespace

int VerificaFrequenza(Ambiente& a) {
  const StatoCattura& s = a.stato;
  const std::optional<double> frequenza = LeggiFrequenzaAggregate(a);
  if (!frequenza) {
    LogError("frequenza dell'aggregate illeggibile dopo un cambio: l'header potrebbe non dire "
             "più il vero, esco (exit 14)");
    return kUscitaCambioDevice;
  }
  if (*frequenza != s.gFrequenzaConsegna) {
    DiciFrequenzaCambiata(s, *frequenza);
    return kUscitaCambioDevice;
  }
  // An aggregate that goes on stating its old rate while its clock moved
  // still delivers at the clock's pace.
  const std::optional<double> orologio = LeggiFrequenzaOrologio(a);
  if (orologio && s.gFrequenzaOrologio > 0 && *orologio != s.gFrequenzaOrologio) {
    DiciFrequenzaCambiata(s, *orologio);
    return kUscitaCambioDevice;
  }
  LogInfo("frequenza del device notificata: %.0f Hz come annunciato, proseguo", *frequenza);
  return kUscitaOk;
}

int RicostruisciAggregate(Ambiente& a) {
  StatoCattura& s = a.stato;
  LogInfo("default output CAMBIATO: ricostruisco l'aggregate sul device nuovo (il tap "
          "sopravvive, è pre-routing)");
  SmontaAggregate(a);
  if (!FormatoTapAncoraQuello(a)) return kUscitaCambioDevice;
  if (CreaAggregate(a) != kUscitaOk) {
    LogError("ricostruzione dell'aggregate sul device nuovo FALLITA (exit 14): ci pensa il "
             "retry del main");
    return kUscitaCambioDevice;
  }
  // Checked before the callback runs: no frame at another rate reaches the
  // stream.
  const std::optional<double> frequenza = LeggiFrequenzaAggregate(a);
  if (!frequenza || *frequenza != s.gFrequenzaConsegna) {
    if (frequenza) {
      DiciFrequenzaCambiata(s, *frequenza);
    } else {
      LogError("frequenza dell'aggregate nuovo illeggibile: l'header potrebbe non dire più il "
               "vero, esco (exit 14)");
    }
    SmontaAggregate(a);
    return kUscitaCambioDevice;
  }
  if (AvviaIOAggregate(a) != kUscitaOk) {
    LogError("ricostruzione dell'aggregate sul device nuovo FALLITA (exit 14): ci pensa il "
             "retry del main");
    return kUscitaCambioDevice;
  }
  RegistraListenerFrequenza(a);
  RiproduciPrimerSilenzio(a);
  return kUscitaOk;
}

bool ImpostaRing(Ambiente& a, double secondi) {
  StatoCattura& s = a.stato;
  const std::uint64_t capacity = CapacitaPerSecondi(s.gFormato.mSampleRate, secondi);
  const std::uint64_t channels = s.gFormato.mChannelsPerFrame;
  if (!RingBufferInit(s.gRing, capacity, channels)) {
    LogError("RingBufferInit: calloc di %zu frame x %zu canali fallita (memoria esaurita?)",
             static_cast<std::size_t>(capacity), static_cast<std::size_t>(channels));
    return false;
  }
  IOProcContextInit(s.gCtx, s.gRing, Planare(s.gFormato));
  return true;
}

}  // namespace captorio
