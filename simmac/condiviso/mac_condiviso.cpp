/*
 * Implements the simulated Mac's audio as one process sees it, with the machine's state kept in a
 * folder that StatoCondiviso shares between processes. Reads go through Vista, which turns the
 * shared document into a per-process view and caches it. Writes go through Modifica, which edits
 * the document under the folder's lock and then drops that cache. Each public call except NewUUID
 * first asks Guasto whether a fault recorded in the state should fail it. IO procs are local to
 * this process in procs_; MotoreIO runs them, and Sorvegliante holds the property listeners.
 */
#include "simmac/mac_condiviso.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

#include "condiviso/audio_protetto.h"
#include "audio/ciclo_io.h"
#include "audio/code_uscita.h"
#include "audio/modello_proprieta.h"
#include "audio/motore_io.h"
#include "audio/oggetti_audio.h"
#include "simmac/stato_condiviso.h"
#include "condiviso/sorvegliante.h"
#include "condiviso/vista_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

class MacCondiviso final : public Audio {
 public:
  // Members initialise in declaration order, which puts pidProprio_ and orologio_ before motore_
  // and sorvegliante_, which receive them. A pid of 0 or below means the real process id, and a
  // missing clock means the monotonic one. motore_ gets a callback into Ciclo, so each device
  // cycle reads the current view.
  MacCondiviso(const std::string& cartella, OpzioniMacCondiviso o)
      : stato_(cartella),
        pidProprio_(o.pid > 0 ? o.pid : static_cast<std::int32_t>(::getpid())),
        orologio_(o.orologio ? o.orologio : OrologioCicliMonotono()),
        motore_(orologio_, [this](AudioObjectID device) { return Ciclo(device); }),
        sorvegliante_(cartella, pidProprio_, o.intervalloSorveglianzaMs, orologio_),
        caso_(std::random_device{}()) {}

  bool HasProperty(AudioObjectID object, const PropertyAddress& a) override {
    // HasProperty has no status, so a matching fault can only turn the answer into false.
    if (Guasto("HasProperty", object, a.selector)) return false;
    return modello::HaProprieta(*Vista(), object, a);
  }
  OSStatus GetPropertyDataSize(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                               const void*, std::uint32_t* outSize) override {
    if (auto f = Guasto("GetPropertyDataSize", object, a.selector)) return *f;
    return modello::DimensioneDati(*Vista(), object, a, outSize);
  }
  OSStatus GetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                           const void*, std::uint32_t* ioSize, void* data) override {
    if (auto f = Guasto("GetPropertyData", object, a.selector)) return *f;
    // Stream usage is kept per IO proc in procs_, not in the shared state, so it is answered
    // locally. The other properties come from the view.
    if (a.selector == sel::kIOProcStreamUsage && modello::HaProprieta(*Vista(), object, a)) {
      return LeggiUsoFlussi(object, a, ioSize, data);
    }
    return modello::LeggiProprieta(*Vista(), object, a, ioSize, data);
  }
  OSStatus IsPropertySettable(AudioObjectID object, const PropertyAddress& a,
                              bool* outSettable) override {
    if (auto f = Guasto("IsPropertySettable", object, a.selector)) return *f;
    return modello::ProprietaImpostabile(*Vista(), object, a, outSettable);
  }
  OSStatus SetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                           const void*, std::uint32_t size, const void* data) override {
    if (auto f = Guasto("SetPropertyData", object, a.selector)) return *f;
    // The object must be one this process sees.
    if (!modello::OggettoEsiste(*Vista(), object)) return kErrBadObject;
    if (a.selector == sel::kIOProcStreamUsage && modello::HaProprieta(*Vista(), object, a)) {
      return ScriviUsoFlussi(object, a, size, data);
    }
    // Other properties are written into the shared document, where every process sees them.
    return Modifica([&](StatoAudioMac& s) {
      return modello::ScriviProprieta(s, object, a, size, data, nullptr);
    });
  }
  OSStatus AddPropertyListener(AudioObjectID object, const PropertyAddress& a,
                               PropertyListener ascoltatore) override {
    if (auto f = Guasto("AddPropertyListener", object, a.selector)) return *f;
    // An empty listener is refused before the object is even looked up.
    if (!ascoltatore) return kErrIllegalOperation;
    if (!modello::OggettoEsiste(*Vista(), object)) return kErrBadObject;
    return sorvegliante_.Aggiungi(object, a, std::move(ascoltatore)) ? kNoError
                                                                     : kErrIllegalOperation;
  }

  OSStatus CreateProcessTap(const TapDescription& description, AudioObjectID* outTap) override {
    if (auto f = Guasto("CreateProcessTap")) return *f;
    if (!outTap) return kErrIllegalOperation;
    // The UUID is drawn before Modifica and captured into the action.
    std::string uuid = NewUUID();
    return Modifica([&](StatoAudioMac& s) {
      *outTap = oggetti::AggiungiTap(s, description, pidProprio_, uuid);
      return kNoError;
    });
  }
  OSStatus DestroyProcessTap(AudioObjectID tap) override {
    if (auto f = Guasto("DestroyProcessTap", tap)) return *f;
    OSStatus status = Modifica([&](StatoAudioMac& s) { return oggetti::TogliTap(s, tap); });
    // The engine forgets the tap only once the state has really lost it, so a failed removal
    // leaves running IO as it was.
    if (status == kNoError) motore_.DimenticaTap(tap);
    return status;
  }
  OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                 AudioObjectID* outDevice) override {
    if (auto f = Guasto("CreateAggregateDevice")) return *f;
    return Modifica([&](StatoAudioMac& s) {
      return oggetti::AggiungiAggregato(s, description, pidProprio_, outDevice);
    });
  }
  OSStatus DestroyAggregateDevice(AudioObjectID device) override {
    if (auto f = Guasto("DestroyAggregateDevice", device)) return *f;
    OSStatus status =
        Modifica([&](StatoAudioMac& s) { return oggetti::TogliAggregato(s, device); });
    if (status == kNoError) {
      // Procs on the removed device are marked stopped but stay in procs_, so DestroyIOProcID can
      // still free them. The open inputs are rewritten only if one of them had been running.
      motore_.FermaDispositivo(device);  // its procs stop with it
      std::lock_guard<std::mutex> lock(mutexProc_);
      bool eraAvviato = false;
      for (auto& [id, p] : procs_) {
        if (p.device == device && p.avviato) {
          p.avviato = false;
          eraAvviato = true;
        }
      }
      if (eraAvviato) AggiornaIngressiAperti();
    }
    return status;
  }

  OSStatus CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void* clientData,
                          AudioDeviceIOProcID* outID) override {
    if (auto f = Guasto("CreateIOProcID", device)) return *f;
    // Procs can only be created on a device present in this process's view.
    if (!DispositivoVisto(device)) return kErrBadObject;
    if (!proc || !outID) return kErrIllegalOperation;
    std::lock_guard<std::mutex> lock(mutexProc_);
    // Ids count up from 1, so 0 never names a proc and stays free for the hardware-only case in
    // DeviceStart and DeviceStop.
    AudioDeviceIOProcID id = prossimoProc_++;
    // A new proc starts stopped, with empty usage in both directions.
    procs_[id] = {device, proc, clientData, false, {}, {}};
    *outID = id;
    return kNoError;
  }
  OSStatus DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Guasto("DestroyIOProcID", device)) return *f;
    {
      std::lock_guard<std::mutex> lock(mutexProc_);
      auto it = procs_.find(id);
      // The id must belong to the same device it was created on; otherwise nothing is removed.
      if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
      const bool avviato = it->second.avviato;
      procs_.erase(it);
      if (avviato) AggiornaIngressiAperti();
    }
    // Stopped after mutexProc_ is released. The result says kErrBadObject if the device has
    // vanished meanwhile, though the proc is gone either way.
    motore_.Ferma(device, id);
    return DispositivoVisto(device) ? kNoError : kErrBadObject;
  }
  OSStatus DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Guasto("DeviceStart", device)) return *f;
    if (!DispositivoVisto(device)) return kErrBadObject;
    if (id == 0) return kNoError;  // the hardware alone, no proc to call
    std::lock_guard<std::mutex> lock(mutexProc_);
    auto it = procs_.find(id);
    if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
    // No IO thread to be had: the device cannot run, as a Mac refuses a
    // start it cannot serve. The fault "FiloIO" makes the system refuse the
    // thread, as when it runs out of memory or threads.
    const bool filoNegato = Guasto("FiloIO", device).has_value();
    // The engine starts with the proc's current input usage. If it refuses, the proc stays stopped
    // and nothing is written to the state.
    if (!motore_.Avvia(device, id, it->second.proc, it->second.clientData, filoNegato,
                       it->second.usoIngresso)) {
      return kErrIllegalOperation;
    }
    it->second.avviato = true;
    // A running proc may now hold inputs open, so the list in the state is brought up to date
    // while mutexProc_ is still held, as AggiornaIngressiAperti requires.
    AggiornaIngressiAperti();
    return kNoError;
  }
  OSStatus DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Guasto("DeviceStop", device)) return *f;
    // Id 0 stops no proc and only reports whether the device is still seen.
    if (id == 0) return DispositivoVisto(device) ? kNoError : kErrBadObject;
    {
      std::lock_guard<std::mutex> lock(mutexProc_);
      auto it = procs_.find(id);
      if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
      if (it->second.avviato) {
        it->second.avviato = false;
        AggiornaIngressiAperti();
      }
    }
    // Stopped whatever else happened to the device meanwhile.
    motore_.Ferma(device, id);
    return DispositivoVisto(device) ? kNoError : kErrBadObject;
  }

  OSStatus QueueNewOutput(const AudioStreamBasicDescription& format,
                          AudioQueueOutputCallback callback, void* userData,
                          AudioQueueRef* outQueue) override {
    if (auto f = Guasto("QueueNewOutput")) return *f;
    // Output queues live only in this process, inside CodeUscita. The immediate flag of QueueStop
    // and QueueDispose is ignored.
    return code_.Crea(format, callback, userData, outQueue);
  }
  OSStatus QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                               AudioQueueBuffer** outBuffer) override {
    if (auto f = Guasto("QueueAllocateBuffer")) return *f;
    return code_.AllocaBuffer(queue, bytes, outBuffer);
  }
  OSStatus QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) override {
    if (auto f = Guasto("QueueEnqueueBuffer")) return *f;
    return code_.Accoda(queue, buffer);
  }
  OSStatus QueueStart(AudioQueueRef queue) override {
    if (auto f = Guasto("QueueStart")) return *f;
    return code_.Avvia(queue);
  }
  OSStatus QueueStop(AudioQueueRef queue, bool) override {
    if (auto f = Guasto("QueueStop")) return *f;
    return code_.Ferma(queue);
  }
  OSStatus QueueDispose(AudioQueueRef queue, bool) override {
    if (auto f = Guasto("QueueDispose")) return *f;
    return code_.Elimina(queue);
  }

  std::optional<SystemVersion> GetSystemVersion() override {
    if (Guasto("GetSystemVersion")) return std::nullopt;
    // Read from the current view on every call.
    return Vista()->versione;
  }

  std::string NewUUID() override {
    // Faults never apply here. The two draws happen under mutexCaso_ because one mt19937_64 is
    // shared by every thread of the process.
    std::uint64_t alto, basso;
    {
      std::lock_guard<std::mutex> lock(mutexCaso_);
      alto = caso_();
      basso = caso_();
    }
    // alto supplies the first three groups (32, 16 and 16 bits) and basso the last two (16 and
    // 48). The third group therefore always starts with 4, and the fourth with 8, 9, A or B.
    alto = (alto & ~0xF000ULL) | 0x4000ULL;                    // version 4
    basso = (basso & ~(3ULL << 62)) | (2ULL << 62);            // RFC 4122 variant
    // 36 characters plus the terminator fit in 40.
    char testo[40];
    std::snprintf(testo, sizeof testo, "%08llX-%04llX-%04llX-%04llX-%012llX",
                  static_cast<unsigned long long>(alto >> 32),
                  static_cast<unsigned long long>((alto >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(alto & 0xFFFF),
                  static_cast<unsigned long long>(basso >> 48),
                  static_cast<unsigned long long>(basso & 0xFFFFFFFFFFFFULL));
    return testo;
  }

 private:
  // Kept only in this process. device is the one the proc was created on and is checked on every
  // later call with the proc's id.
  struct SchedaProc {
    AudioObjectID device;
    AudioDeviceIOProc proc;
    void* clientData;
    bool avviato = false;
    std::vector<std::uint8_t> usoIngresso, usoUscita;  // empty: every stream on
  };

  // The state as this process sees it, re-read when the file changed or an
  // owner died, and at every read while time alone changes it.
  std::shared_ptr<const StatoAudioMac> Vista() {
    // Two cache levels. grezzo_ is re-parsed only when the snapshot changed or nothing is cached,
    // and a missing audio member becomes the SenzaMacOS state. vista_ is also rebuilt, at the
    // clock's current time, when an owner it lists has died or time alters the state. Callers hold
    // the returned pointer, so their snapshot stays whole while another thread replaces it.
    std::lock_guard<std::mutex> lock(mutexVista_);
    bool cambiato = false;
    std::shared_ptr<const nlohmann::json> doc = stato_.Istantanea(&cambiato);
    if (cambiato || !grezzo_) {
      grezzo_ =
          std::make_shared<StatoAudioMac>(vista::MembroAudio(*doc).value_or(vista::SenzaMacOS()));
    }
    if (cambiato || !vista_ || vista::HaProprietariMorti(*vista_, pidProprio_) ||
        vista::CambiaColTempo(*grezzo_)) {
      vista_ = std::make_shared<const StatoAudioMac>(
          vista::PerProcesso(*grezzo_, pidProprio_, orologio_->AdessoNs()));
    }
    return vista_;
  }

  // Only devices in this process's view count. A device the per-process view hides is treated as
  // absent.
  bool DispositivoVisto(AudioObjectID device) {
    auto v = Vista();
    for (const auto& d : v->dispositivi) {
      if (d.id == device) return true;
    }
    return false;
  }

  // Applies `azione` to the current state under the folder's lock and writes the
  // state back when it succeeded (or when dead owners' objects were cleaned).
  OSStatus Modifica(const std::function<OSStatus(StatoAudioMac&)>& azione) {
    OSStatus esito = kErrIllegalOperation;
    auto errore = stato_.Aggiorna([&](nlohmann::json& doc) {
      // Re-read from the locked document, not from the cached view, so the action works on what
      // other processes last wrote.
      std::optional<StatoAudioMac> s = vista::MembroAudio(doc);
      if (!s) {
        // No Mac here: the operation sees an empty machine and nothing is kept.
        StatoAudioMac nessuno = vista::SenzaMacOS();
        esito = azione(nessuno);
        // Success on the empty machine is reported as failure, because nothing it did is stored.
        if (esito == kNoError) esito = kErrIllegalOperation;
        return false;
      }
      // Removes objects whose owner process is gone, counting this process as alive without
      // asking. If anything was removed, the document is written even when the action fails.
      bool ripulito = oggetti::TogliOrfani(*s, [this](std::int32_t pid) {
        return pid == pidProprio_ || oggetti::ProcessoVivo(pid);
      });
      // What others did to the mutes up to now happens before this write (a
      // mute written after an outside unmute stays), and a change of use
      // made by this write counts from now.
      const std::int64_t adesso = orologio_->AdessoNs();
      ApplicaRegoleMuto(*s, adesso);
      esito = azione(*s);
      ApplicaRegoleMuto(*s, adesso);
      // A failed action on an unchanged state leaves the file untouched.
      if (esito != kNoError && !ripulito) return false;
      doc["audio"] = *s;
      return true;
    });
    {
      std::lock_guard<std::mutex> lock(mutexVista_);
      grezzo_.reset();  // Aggiorna refreshed the folder's cache: parse it again
      vista_.reset();
    }
    // Any error from Aggiorna itself overrides the action's status. The caches above are dropped
    // either way.
    return errore ? kErrIllegalOperation : esito;
  }

  // The status a fault in the state makes `operazione` fail with; a counted
  // fault is used up in the file so that every process sees it used.
  std::optional<OSStatus> Guasto(const char* operazione, std::optional<AudioObjectID> object = {},
                                 std::optional<std::uint32_t> selector = {}) {
    // Matching against the view first keeps the no-fault case free of the folder's lock. A
    // negative restanti never runs out and is returned without writing. A counted fault is
    // consumed under the lock; if another process used up the last count meanwhile, ConsumaGuasto
    // finds none and the call goes ahead.
    const SimGuasto* f = oggetti::GuastoCorrispondente(*Vista(), operazione, object, selector);
    if (!f) return std::nullopt;
    if (f->restanti < 0) return f->status;
    std::optional<OSStatus> status;
    Modifica([&](StatoAudioMac& s) {
      status = oggetti::ConsumaGuasto(s, operazione, object, selector);
      return status ? kNoError : kErrIllegalOperation;
    });
    return status;
  }

  // Reached from motore_ on each device cycle, so changes made by other processes reach running
  // IO.
  std::optional<CicloIO> Ciclo(AudioObjectID device) { return CicloDi(*Vista(), device, true); }

  // Which devices' inputs this process's running procs hold open, written
  // to the state when that changed. Caller holds mutexProc_.
  void AggiornaIngressiAperti() {
    // Devices whose input some running proc holds open; a device can appear more than once. The
    // state is written only if some device in the view disagrees about this pid being among its
    // utentiIngresso. For example, a proc started on device 40 that opens its input, while 40's
    // list lacks this pid, sets elencato and records it.
    std::vector<AudioObjectID> aperti;
    auto v = Vista();
    for (const auto& [id, p] : procs_) {
      if (!p.avviato) continue;
      for (AudioObjectID d : IngressiAperti(*v, p.device, p.usoIngresso)) aperti.push_back(d);
    }
    bool elencato = false;
    for (const auto& d : v->dispositivi) {
      const bool aperto = std::find(aperti.begin(), aperti.end(), d.id) != aperti.end();
      elencato |= aperto != (std::find(d.utentiIngresso.begin(), d.utentiIngresso.end(),
                                       pidProprio_) != d.utentiIngresso.end());
    }
    if (!elencato) return;
    (void)Modifica([&](StatoAudioMac& s) {
      return oggetti::SegnaIngressiAperti(s, pidProprio_, aperti) ? kNoError : kErrIllegalOperation;
    });
  }

  // Stream usage belongs to an IO proc of this process.
  OSStatus LeggiUsoFlussi(AudioObjectID object, const PropertyAddress& a, std::uint32_t* ioSize,
                          void* data) {
    std::lock_guard<std::mutex> lock(mutexProc_);
    // ProcDellUso finds the proc id in the caller's buffer. A null ioSize counts as size 0.
    auto it = procs_.find(modello::ProcDellUso(ioSize ? *ioSize : 0, data));
    if (it == procs_.end() || it->second.device != object) return kErrIllegalOperation;
    // Input scope reads the input usage; any other scope reads the output usage.
    const auto& uso = a.scope == kScopeInput ? it->second.usoIngresso : it->second.usoUscita;
    return modello::LeggiUsoDeiFlussi(*Vista(), object, a, uso, ioSize, data);
  }
  OSStatus ScriviUsoFlussi(AudioObjectID object, const PropertyAddress& a, std::uint32_t size,
                           const void* data) {
    std::lock_guard<std::mutex> lock(mutexProc_);
    auto it = procs_.find(modello::ProcDellUso(size, data));
    if (it == procs_.end() || it->second.device != object) return kErrIllegalOperation;
    std::vector<std::uint8_t> uso;
    // The new usage is checked against the view before the proc changes, so a rejected write
    // leaves it as it was.
    OSStatus status = modello::ScriviUsoDeiFlussi(*Vista(), object, a, size, data, &uso);
    if (status != kNoError) return status;
    // Only input usage matters to the engine and to open inputs. Output usage is just stored for
    // later reads.
    if (a.scope != kScopeInput) {
      it->second.usoUscita = std::move(uso);
      return kNoError;
    }
    // Copied, because the engine takes its own copy through the move on the next line.
    it->second.usoIngresso = uso;
    motore_.ImpostaUso(object, it->first, std::move(uso));
    AggiornaIngressiAperti();
    return kNoError;
  }

  // The shared folder that Vista reads and Modifica updates.
  StatoCondiviso stato_;
  const std::int32_t pidProprio_;
  const std::shared_ptr<OrologioCicli> orologio_;
  std::mutex mutexVista_;
  // grezzo_ is the parsed shared state and vista_ its per-process projection. Both are guarded by
  // mutexVista_ and cleared after every Modifica.
  std::shared_ptr<StatoAudioMac> grezzo_;
  std::shared_ptr<const StatoAudioMac> vista_;
  std::mutex mutexProc_;
  // Guarded by mutexProc_, as is prossimoProc_.
  std::map<AudioDeviceIOProcID, SchedaProc> procs_;
  AudioDeviceIOProcID prossimoProc_ = 1;
  CodeUscita code_;
  std::mutex mutexCaso_;
  // Declared last among the threads' users so that their threads stop first.
  MotoreIO motore_;
  Sorvegliante sorvegliante_;
  // Seeded once from std::random_device and guarded by mutexCaso_.
  std::mt19937_64 caso_;
};

}  // namespace

std::unique_ptr<Audio> NuovoMacCondiviso(const std::string& cartella, OpzioniMacCondiviso opzioni) {
  // Any exception from construction leaves dentro null. The result is handed to AudioProtetto
  // either way, so later calls answer with failure statuses.
  std::unique_ptr<Audio> dentro;
  try {
    dentro = std::make_unique<MacCondiviso>(cartella, std::move(opzioni));
  } catch (...) {
    // A Mac that cannot be set up fails every call instead of the program.
  }
  return AudioProtetto(std::move(dentro));
}

}  // namespace simmac
