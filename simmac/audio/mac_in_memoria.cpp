/*
 * Simulates the platform's audio API in memory over one StatoAudioMac, guarded by the Impl mutex.
 * Each API call takes the lock, counts itself and checks injected faults through Entra, then reads
 * or changes the state through the modello and oggetti helpers. Property changes are worked out as
 * differences between the state before and after, and Consegna delivers them only once the lock is
 * released. IO procs are registered per device and run only when EseguiCicloIO or EseguiCicliPer
 * drives cycles; these build each device's input under the lock and call the procs outside it.
 */
#include "simmac/mac_in_memoria.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "audio/ciclo_io.h"
#include "audio/code_uscita.h"
#include "audio/generatore_audio.h"
#include "audio/modello_proprieta.h"
#include "audio/oggetti_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

struct MacInMemoria::Impl {
  struct Ascoltatore {
    AudioObjectID oggetto;
    PropertyAddress indirizzo;
    PropertyListener callback;
  };
  struct IOProc {
    AudioObjectID device;
    AudioDeviceIOProc proc;
    void* clientData;
    bool avviato = false;
    std::vector<std::uint8_t> usoIngresso, usoUscita;  // empty: every stream on
  };

  mutable std::mutex mutex;
  StatoAudioMac stato;
  // Call counts per operation, including calls that a fault made fail.
  std::map<std::string, int> chiamate;
  int tapCreati = 0, tapDistrutti = 0, aggregatiCreati = 0, aggregatiDistrutti = 0;
  int ioProcCreati = 0, ioProcDistrutti = 0;
  nlohmann::json ultimoAggregato;
  std::vector<TapDescription> descrizioniTap;
  std::vector<Ascoltatore> ascoltatori;
  std::map<AudioDeviceIOProcID, IOProc> ioProcs;
  AudioDeviceIOProcID prossimoIOProc = 1;
  // Next frame index per tap, keyed by tap so every device reading it shares it, and sample time
  // per device; entries start at zero when first touched.
  std::map<AudioObjectID, std::uint64_t> frameTap, frameDispositivo;
  std::uint64_t prossimoUuid = 1;
  // Simulated clock for the mute rules, moved only by AvanzaTempo.
  std::int64_t adessoNs = 0;
  CodeUscita code;
  GeneratoreAudio generatore;

  // Counts the call and tells whether a fault makes it fail. Caller holds mutex.
  std::optional<OSStatus> Entra(const char* operazione, std::optional<AudioObjectID> object = {},
                                std::optional<std::uint32_t> selector = {}) {
    ++chiamate[operazione];
    // The count is taken before the fault check, so failed calls are counted too; a returned
    // status replaces the call's work.
    return oggetti::ConsumaGuasto(stato, operazione, object, selector);
  }

  // Takes the lock only to copy the matching callbacks, then calls them unlocked, one address per
  // call, so a listener may call back into this Mac; callers must not hold the mutex.
  void Consegna(const std::vector<modello::Cambio>& cambi) {
    for (const auto& cambio : cambi) {
      std::vector<PropertyListener> ascoltano;
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : ascoltatori) {
          if (l.oggetto == cambio.oggetto &&
              modello::IndirizzoCorrisponde(l.indirizzo, cambio.indirizzo)) {
            ascoltano.push_back(l.callback);
          }
        }
      }
      for (auto& callback : ascoltano) callback(1, &cambio.indirizzo);
    }
  }

  // Records which devices' inputs the started procs hold open; the changes
  // to deliver once the lock is released. Caller holds mutex.
  std::vector<modello::Cambio> AggiornaIngressi() {
    std::vector<AudioObjectID> aperti;
    for (const auto& [id, p] : ioProcs) {
      if (!p.avviato) continue;
      // Each started proc adds the devices its input usage opens; a device may appear more than
      // once.
      for (AudioObjectID d : IngressiAperti(stato, p.device, p.usoIngresso)) aperti.push_back(d);
    }
    // A copy of the earlier state lets Differenze find which properties the marking changed; when
    // SegnaIngressiAperti reports no change, nothing is delivered.
    StatoAudioMac prima = stato;
    if (!oggetti::SegnaIngressiAperti(stato, ::getpid(), aperti)) return {};
    return modello::Differenze(prima, stato);
  }

  void CicloDispositivo(AudioObjectID device, std::uint32_t frames);
  std::vector<AudioObjectID> DispositiviAvviati();

  // A proc copied with its input and time so that it can be called after the lock is released.
  struct Dovuta {
    IOProc proc;
    const AudioBufferList* ingresso;
    AudioTimeStamp tempo;
  };
};

MacInMemoria::MacInMemoria() : MacInMemoria(StatoAudioMac{}) {}
MacInMemoria::MacInMemoria(StatoAudioMac stato) : impl_(std::make_unique<Impl>()) {
  impl_->stato = std::move(stato);
}
MacInMemoria::~MacInMemoria() = default;

StatoAudioMac& MacInMemoria::Stato() { return impl_->stato; }

int MacInMemoria::Chiamate(const std::string& operazione) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->chiamate.find(operazione);
  return it == impl_->chiamate.end() ? 0 : it->second;
}
int MacInMemoria::ChiamateTotali() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  int totale = 0;
  for (const auto& [name, n] : impl_->chiamate) totale += n;
  return totale;
}
void MacInMemoria::AzzeraChiamate() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->chiamate.clear();
}

void MacInMemoria::Fallisci(const std::string& operazione, OSStatus status, int volte,
                        std::optional<AudioObjectID> object,
                        std::optional<std::uint32_t> selector) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->stato.guasti.push_back({operazione, object, selector, status, volte});
}

int MacInMemoria::TapCreati() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->tapCreati;
}
int MacInMemoria::TapDistrutti() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->tapDistrutti;
}
int MacInMemoria::AggregatiCreati() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->aggregatiCreati;
}
int MacInMemoria::AggregatiDistrutti() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->aggregatiDistrutti;
}
int MacInMemoria::IOProcCreati() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->ioProcCreati;
}
int MacInMemoria::IOProcDistrutti() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->ioProcDistrutti;
}
int MacInMemoria::CodeCreate() const { return impl_->code.Create(); }
int MacInMemoria::CodeEliminate() const { return impl_->code.Eliminate(); }

// Queue counts are read before taking the mutex, since CodeUscita has its own lock; the total is
// created minus destroyed across taps, aggregates, IO procs and queues.
int MacInMemoria::OggettiVivi() const {
  int code = impl_->code.Create() - impl_->code.Eliminate();
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->tapCreati - impl_->tapDistrutti + impl_->aggregatiCreati -
         impl_->aggregatiDistrutti + impl_->ioProcCreati - impl_->ioProcDistrutti + code;
}

nlohmann::json MacInMemoria::DescrizioneUltimoAggregato() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->ultimoAggregato;
}
std::vector<TapDescription> MacInMemoria::DescrizioniTap() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->descrizioniTap;
}
bool MacInMemoria::InEsecuzione(AudioObjectID device) const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  for (const auto& [id, p] : impl_->ioProcs) {
    if (p.device == device && p.avviato) return true;
  }
  return false;
}

// Runs each started proc once with the caller's input and its device's current sample time,
// without advancing it; the output is null.
void MacInMemoria::EseguiCicloIO(const AudioBufferList* ingresso) {
  std::vector<Impl::Dovuta> dovute;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& [id, p] : impl_->ioProcs) {
      if (!p.avviato) continue;
      AudioTimeStamp t;
      t.mSampleTime = static_cast<double>(impl_->frameDispositivo[p.device]);
      dovute.push_back({p, ingresso, t});
    }
  }
  for (auto& d : dovute) {
    d.proc.proc(d.proc.device, &d.tempo, d.ingresso, &d.tempo, nullptr, &d.tempo,
                d.proc.clientData);
  }
}

// One cycle of `device`: its procs (started ones, taken under the lock) are
// called with `frames` frames of its input.
void MacInMemoria::Impl::CicloDispositivo(AudioObjectID device, std::uint32_t frames) {
  Impl& impl = *this;
  std::vector<IOProc> procs;
  const AudioBufferList* ingresso = nullptr;
  std::vector<std::uint64_t> memoriaUscita;
  AudioBufferList* uscita = nullptr;
  AudioTimeStamp tempo;
  std::optional<CicloIO> ciclo;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    for (const auto& [id, p] : impl.ioProcs) {
      if (p.avviato && p.device == device) procs.push_back(p);
    }
    StatoAudioMac& s = impl.stato;
    // The in-memory Mac reads the tap's current format (false), not the one the aggregate was
    // built with.
    ciclo = CicloDi(s, device, false);
    if (!ciclo || procs.empty()) return;  // destroyed under its procs: nothing runs
    std::uint64_t& sampleTime = impl.frameDispositivo[device];
    tempo.mSampleTime = static_cast<double>(sampleTime);
    // Host time in nanoseconds comes from the sample time: 96000 frames at 48000 Hz give 2e9 ns,
    // which also places the cycle against the zeros fault's window.
    tempo.mHostTime = static_cast<std::uint64_t>(sampleTime * 1e9 / ciclo->frequenza);
    std::uint64_t primo = 0;
    // The tap's frame index advances here, so each cycle of any device reading this tap gets the
    // next frames.
    if (ciclo->tap) {
      primo = impl.frameTap[*ciclo->tap];
      impl.frameTap[*ciclo->tap] += frames;
    }
    ingresso =
        impl.generatore.Ingresso(*ciclo, primo, frames, static_cast<std::int64_t>(tempo.mHostTime));
    // The output is the procs' to fill; nothing plays it.
    memoriaUscita.assign((BufferListBytes(1) + 7) / 8 + (frames * ciclo->canaliUscita + 1) / 2, 0);
    uscita = reinterpret_cast<AudioBufferList*>(memoriaUscita.data());
    // Without output channels the list reports no buffers; the header written below still fits,
    // because room for one buffer was allocated.
    uscita->mNumberBuffers = ciclo->canaliUscita ? 1 : 0;
    uscita->mBuffers[0].mNumberChannels = ciclo->canaliUscita;
    uscita->mBuffers[0].mDataByteSize = frames * ciclo->canaliUscita * 4;
    uscita->mBuffers[0].mData = memoriaUscita.data() + (BufferListBytes(1) + 7) / 8;
    // Sample time advances under the lock, while the procs below get the time captured before this
    // step.
    sampleTime += frames;
  }
  // Procs run outside the lock on copies; each sees the shared input through its own stream usage,
  // and all of them write into the same output buffer.
  for (auto& p : procs) {
    const AudioBufferList* visto = impl.generatore.PerUso(ingresso, *ciclo, p.usoIngresso);
    p.proc(device, &tempo, visto, &tempo, uscita, &tempo, p.clientData);
  }
}

// Each device with a started proc is listed once, in the order of proc ids.
std::vector<AudioObjectID> MacInMemoria::Impl::DispositiviAvviati() {
  Impl& impl = *this;
  std::lock_guard<std::mutex> lock(impl.mutex);
  std::vector<AudioObjectID> dispositivi;
  for (const auto& [id, p] : impl.ioProcs) {
    if (p.avviato &&
        std::find(dispositivi.begin(), dispositivi.end(), p.device) == dispositivi.end()) {
      dispositivi.push_back(p.device);
    }
  }
  return dispositivi;
}

void MacInMemoria::EseguiCicloIO(std::uint32_t frames) {
  // Each started device gets one buffer of its input; its procs share it.
  for (AudioObjectID device : impl_->DispositiviAvviati()) impl_->CicloDispositivo(device, frames);
}

void MacInMemoria::EseguiCicliPer(double secondi) {
  // Each device runs its own cycles: devices at different rates deliver
  // different numbers of frames in the same time.
  for (AudioObjectID device : impl_->DispositiviAvviati()) {
    // Frames owed for the span, rounded to the nearest: 0.01 s at 44100 Hz gives 441 frames, run
    // as one cycle of 441 when the IO size is 512.
    std::uint64_t restanti = 0;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      auto ciclo = CicloDi(impl_->stato, device, false);
      if (ciclo) restanti = static_cast<std::uint64_t>(secondi * ciclo->frequenza + 0.5);
    }
    while (restanti > 0) {
      std::uint32_t frames = 0;
      {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // The state is read again before each cycle because procs run between cycles; a device
        // that has vanished gives up its remaining frames.
        auto ciclo = CicloDi(impl_->stato, device, false);
        if (!ciclo) break;
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(ciclo->frames, restanti));
      }
      impl_->CicloDispositivo(device, frames);
      restanti -= frames;
    }
  }
}

void MacInMemoria::ChiamaAscoltatori(AudioObjectID object, const PropertyAddress& address) {
  impl_->Consegna({{object, address}});
}

void MacInMemoria::AvanzaTempo(std::int64_t ns) {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The rules are applied at the old time and then at the new one, and listeners get the
    // difference across both.
    const StatoAudioMac prima = impl_->stato;
    ApplicaRegoleMuto(impl_->stato, impl_->adessoNs);
    impl_->adessoNs += ns;
    ApplicaRegoleMuto(impl_->stato, impl_->adessoNs);
    cambi = modello::Differenze(prima, impl_->stato);
  }
  impl_->Consegna(cambi);
}

// Unlike edits made directly through Stato(), which take no lock and tell no one, changes made
// here are diffed and delivered.
void MacInMemoria::Modifica(const std::function<void(StatoAudioMac&)>& cambio) {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    StatoAudioMac prima = impl_->stato;
    cambio(impl_->stato);
    cambi = modello::Differenze(prima, impl_->stato);
  }
  impl_->Consegna(cambi);
}

void MacInMemoria::OrologioAggregato(bool acceso) {
  Modifica([acceso](StatoAudioMac& s) { s.orologioAggregato = acceso; });
}
void MacInMemoria::TapSegueDispositivo(bool acceso) {
  Modifica([acceso](StatoAudioMac& s) { s.tapSegueDispositivo = acceso; });
}
void MacInMemoria::PermessoAudio(bool concesso) {
  Modifica([concesso](StatoAudioMac& s) { s.permessoAudio = concesso; });
}
void MacInMemoria::Zeri(std::optional<SimZeri> finestra) {
  Modifica([finestra](StatoAudioMac& s) { s.zeri = finestra; });
}
void MacInMemoria::FlussiAggregatoReali(bool acceso) {
  Modifica([acceso](StatoAudioMac& s) { s.flussiSottoDispositivi = acceso; });
}
void MacInMemoria::CambiaFrequenza(AudioObjectID device, double hz) {
  Modifica([device, hz](StatoAudioMac& s) {
    if (SimDispositivo* d = s.TrovaDispositivo(device)) d->nominalSampleRate = hz;
  });
}

bool MacInMemoria::HasProperty(AudioObjectID object, const PropertyAddress& address) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // A fault makes the property look absent; the function's try-block turns any exception into
  // false as well.
  if (impl_->Entra("HasProperty", object, address.selector)) return false;
  return modello::HaProprieta(impl_->stato, object, address);
} catch (...) {
  return false;
}

OSStatus MacInMemoria::GetPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                           std::uint32_t, const void*, std::uint32_t* outSize) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("GetPropertyDataSize", object, address.selector)) return *f;
  return modello::DimensioneDati(impl_->stato, object, address, outSize);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::GetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                       std::uint32_t, const void*, std::uint32_t* ioSize,
                                       void* data) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("GetPropertyData", object, address.selector)) return *f;
  // Stream usage depends on the proc named in the request data, so it is answered from this Mac's
  // proc table; a proc of another device is refused.
  if (address.selector == sel::kIOProcStreamUsage &&
      modello::HaProprieta(impl_->stato, object, address)) {
    // The usage belongs to the IO proc the data names.
    auto it = impl_->ioProcs.find(modello::ProcDellUso(ioSize ? *ioSize : 0, data));
    if (it == impl_->ioProcs.end() || it->second.device != object) return kErrIllegalOperation;
    // Input and output usage are kept separately per proc; an empty vector reads as every stream
    // on.
    const auto& uso = address.scope == kScopeInput ? it->second.usoIngresso : it->second.usoUscita;
    return modello::LeggiUsoDeiFlussi(impl_->stato, object, address, uso, ioSize, data);
  }
  return modello::LeggiProprieta(impl_->stato, object, address, ioSize, data);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::IsPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                          bool* outSettable) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("IsPropertySettable", object, address.selector)) return *f;
  return modello::ProprietaImpostabile(impl_->stato, object, address, outSettable);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::SetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                       std::uint32_t, const void*, std::uint32_t size,
                                       const void* data) try {
  std::vector<modello::Cambio> cambi;
  OSStatus status;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("SetPropertyData", object, address.selector)) return *f;
    if (address.selector == sel::kIOProcStreamUsage &&
        modello::HaProprieta(impl_->stato, object, address)) {
      auto it = impl_->ioProcs.find(modello::ProcDellUso(size, data));
      if (it == impl_->ioProcs.end() || it->second.device != object) return kErrIllegalOperation;
      auto& uso = address.scope == kScopeInput ? it->second.usoIngresso : it->second.usoUscita;
      status = modello::ScriviUsoDeiFlussi(impl_->stato, object, address, size, data, &uso);
      // New usage can open or close sub-device inputs, so the open inputs are recomputed, only
      // when the write succeeded.
      if (status == kNoError) cambi = impl_->AggiornaIngressi();
    } else {
      status = modello::ScriviProprieta(impl_->stato, object, address, size, data, &cambi);
    }
  }
  // Delivered once the lock is released; the early returns above deliver nothing.
  impl_->Consegna(cambi);
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::AddPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                           PropertyListener listener) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("AddPropertyListener", object, address.selector)) return *f;
  if (!listener) return kErrIllegalOperation;
  // A listener may be added only to an existing object; addresses are matched later by
  // IndirizzoCorrisponde.
  if (!modello::OggettoEsiste(impl_->stato, object)) return kErrBadObject;
  impl_->ascoltatori.push_back({object, address, std::move(listener)});
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateProcessTap(const TapDescription& description, AudioObjectID* outTap) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("CreateProcessTap")) return *f;
  if (!outTap) return kErrIllegalOperation;
  // The UUID's last twelve hex digits carry a counter shared with NewUUID, so each tap gets a
  // distinct UUID.
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012llX",
                static_cast<unsigned long long>(impl_->prossimoUuid++));
  *outTap = oggetti::AggiungiTap(impl_->stato, description, ::getpid(), uuid);
  ++impl_->tapCreati;
  // The description is read back as AggiungiTap stored it, from the last tap added.
  impl_->descrizioniTap.push_back(impl_->stato.taps.back().description);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyProcessTap(AudioObjectID tap) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("DestroyProcessTap", tap)) return *f;
  OSStatus status = oggetti::TogliTap(impl_->stato, tap);
  if (status == kNoError) {
    ++impl_->tapDistrutti;
    // The tap's frame index goes with it.
    impl_->frameTap.erase(tap);
  }
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateAggregateDevice(const nlohmann::json& description,
                                             AudioObjectID* outDevice) try {
  std::vector<modello::Cambio> cambi;
  OSStatus status;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("CreateAggregateDevice")) return *f;
    status = oggetti::AggiungiAggregato(impl_->stato, description, ::getpid(), outDevice);
    if (status != kNoError) return status;
    ++impl_->aggregatiCreati;
    impl_->ultimoAggregato = description;
    // A new aggregate changes the system's device list, announced on the global scope of the main
    // element.
    cambi.push_back({kSystemObject, {sel::kDevices, kScopeGlobal, kElementMain}});
  }
  impl_->Consegna(cambi);
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyAggregateDevice(AudioObjectID device) try {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("DestroyAggregateDevice", device)) return *f;
    OSStatus status = oggetti::TogliAggregato(impl_->stato, device);
    if (status != kNoError) return status;
    ++impl_->aggregatiDistrutti;
    // The device's procs stop with it; their ids stay to be destroyed.
    for (auto& [id, p] : impl_->ioProcs) {
      if (p.device == device) p.avviato = false;
    }
    // The stopped procs no longer hold inputs open, so the marking is recomputed before the device
    // list change is queued.
    cambi = impl_->AggiornaIngressi();
    cambi.push_back({kSystemObject, {sel::kDevices, kScopeGlobal, kElementMain}});
  }
  impl_->Consegna(cambi);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                      void* clientData, AudioDeviceIOProcID* outID) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Entra("CreateIOProcID", device)) return *f;
  if (!impl_->stato.TrovaDispositivo(device)) return kErrBadObject;
  if (!proc || !outID) return kErrIllegalOperation;
  AudioDeviceIOProcID id = impl_->prossimoIOProc++;
  // Procs start stopped, with empty usage (every stream on).
  impl_->ioProcs[id] = {device, proc, clientData, false, {}, {}};
  ++impl_->ioProcCreati;
  *outID = id;
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("DestroyIOProcID", device)) return *f;
    if (!impl_->stato.TrovaDispositivo(device)) return kErrBadObject;
    auto it = impl_->ioProcs.find(id);
    // An id belonging to another device is refused like an unknown one.
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    impl_->ioProcs.erase(it);
    ++impl_->ioProcDistrutti;
    cambi = impl_->AggiornaIngressi();
  }
  impl_->Consegna(cambi);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("DeviceStart", device)) return *f;
    if (!impl_->stato.TrovaDispositivo(device)) return kErrBadObject;
    if (id == 0) return kNoError;  // starts the hardware without a proc
    auto it = impl_->ioProcs.find(id);
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    // Starting a proc that is already started just sets the flag again and recomputes the inputs.
    it->second.avviato = true;
    cambi = impl_->AggiornaIngressi();
  }
  impl_->Consegna(cambi);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Cambio> cambi;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("DeviceStop", device)) return *f;
    if (!impl_->stato.TrovaDispositivo(device)) return kErrBadObject;
    if (id == 0) return kNoError;
    auto it = impl_->ioProcs.find(id);
    // As in DeviceStart, an id belonging to another device is refused.
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    it->second.avviato = false;
    cambi = impl_->AggiornaIngressi();
  }
  impl_->Consegna(cambi);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueNewOutput(const AudioStreamBasicDescription& format,
                                      AudioQueueOutputCallback callback, void* userData,
                                      AudioQueueRef* outQueue) try {
  {
    // Queue calls take this mutex only to count and check faults; CodeUscita does the work under
    // its own lock, so the two locks are never held together.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueNewOutput")) return *f;
  }
  return impl_->code.Crea(format, callback, userData, outQueue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                           AudioQueueBuffer** outBuffer) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueAllocateBuffer")) return *f;
  }
  return impl_->code.AllocaBuffer(queue, bytes, outBuffer);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueEnqueueBuffer")) return *f;
  }
  return impl_->code.Accoda(queue, buffer);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueStart(AudioQueueRef queue) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueStart")) return *f;
  }
  return impl_->code.Avvia(queue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueStop(AudioQueueRef queue, bool) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueStop")) return *f;
  }
  return impl_->code.Ferma(queue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueDispose(AudioQueueRef queue, bool) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Entra("QueueDispose")) return *f;
  }
  return impl_->code.Elimina(queue);
} catch (...) {
  return kErrIllegalOperation;
}

std::optional<SystemVersion> MacInMemoria::GetSystemVersion() try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // A fault yields no version rather than a status.
  if (impl_->Entra("GetSystemVersion")) return std::nullopt;
  return impl_->stato.versione;
} catch (...) {
  return std::nullopt;
}

std::string MacInMemoria::NewUUID() try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Counted directly, without the fault check, so no fault can make NewUUID fail.
  ++impl_->chiamate["NewUUID"];
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012llX",
                static_cast<unsigned long long>(impl_->prossimoUuid++));
  return uuid;
} catch (...) {
  return std::string();
}

}  // namespace simmac
