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
  MacCondiviso(const std::string& folder, OpzioniMacCondiviso o)
      : stato_(folder),
        self_(o.pid > 0 ? o.pid : static_cast<std::int32_t>(::getpid())),
        orologio_(o.orologio ? o.orologio : OrologioCicliMonotono()),
        motore_(orologio_, [this](AudioObjectID device) { return Ciclo(device); }),
        sorvegliante_(folder, self_, o.intervalloSorveglianzaMs, orologio_),
        random_(std::random_device{}()) {}

  bool HasProperty(AudioObjectID object, const PropertyAddress& a) override {
    if (Fault("HasProperty", object, a.selector)) return false;
    return modello::Has(*View(), object, a);
  }
  OSStatus GetPropertyDataSize(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                               const void*, std::uint32_t* outSize) override {
    if (auto f = Fault("GetPropertyDataSize", object, a.selector)) return *f;
    return modello::DataSize(*View(), object, a, outSize);
  }
  OSStatus GetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                           const void*, std::uint32_t* ioSize, void* data) override {
    if (auto f = Fault("GetPropertyData", object, a.selector)) return *f;
    if (a.selector == sel::kIOProcStreamUsage && modello::Has(*View(), object, a)) {
      return LeggiUsoFlussi(object, a, ioSize, data);
    }
    return modello::Get(*View(), object, a, ioSize, data);
  }
  OSStatus IsPropertySettable(AudioObjectID object, const PropertyAddress& a,
                              bool* outSettable) override {
    if (auto f = Fault("IsPropertySettable", object, a.selector)) return *f;
    return modello::Settable(*View(), object, a, outSettable);
  }
  OSStatus SetPropertyData(AudioObjectID object, const PropertyAddress& a, std::uint32_t,
                           const void*, std::uint32_t size, const void* data) override {
    if (auto f = Fault("SetPropertyData", object, a.selector)) return *f;
    // The object must be one this process sees.
    if (!modello::ObjectExists(*View(), object)) return kErrBadObject;
    if (a.selector == sel::kIOProcStreamUsage && modello::Has(*View(), object, a)) {
      return ScriviUsoFlussi(object, a, size, data);
    }
    return Change([&](StatoAudioMac& s) { return modello::Set(s, object, a, size, data, nullptr); });
  }
  OSStatus AddPropertyListener(AudioObjectID object, const PropertyAddress& a,
                               PropertyListener listener) override {
    if (auto f = Fault("AddPropertyListener", object, a.selector)) return *f;
    if (!listener) return kErrIllegalOperation;
    if (!modello::ObjectExists(*View(), object)) return kErrBadObject;
    return sorvegliante_.Add(object, a, std::move(listener)) ? kNoError : kErrIllegalOperation;
  }

  OSStatus CreateProcessTap(const TapDescription& description, AudioObjectID* outTap) override {
    if (auto f = Fault("CreateProcessTap")) return *f;
    if (!outTap) return kErrIllegalOperation;
    std::string uuid = NewUUID();
    return Change([&](StatoAudioMac& s) {
      *outTap = oggetti::AddTap(s, description, self_, uuid);
      return kNoError;
    });
  }
  OSStatus DestroyProcessTap(AudioObjectID tap) override {
    if (auto f = Fault("DestroyProcessTap", tap)) return *f;
    OSStatus status = Change([&](StatoAudioMac& s) { return oggetti::RemoveTap(s, tap); });
    if (status == kNoError) motore_.DimenticaTap(tap);
    return status;
  }
  OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                 AudioObjectID* outDevice) override {
    if (auto f = Fault("CreateAggregateDevice")) return *f;
    return Change([&](StatoAudioMac& s) {
      return oggetti::AddAggregate(s, description, self_, outDevice);
    });
  }
  OSStatus DestroyAggregateDevice(AudioObjectID device) override {
    if (auto f = Fault("DestroyAggregateDevice", device)) return *f;
    OSStatus status = Change([&](StatoAudioMac& s) { return oggetti::RemoveAggregate(s, device); });
    if (status == kNoError) {
      motore_.FermaDispositivo(device);  // its procs stop with it
      std::lock_guard<std::mutex> lock(procMutex_);
      bool wasStarted = false;
      for (auto& [id, p] : procs_) {
        if (p.device == device && p.started) {
          p.started = false;
          wasStarted = true;
        }
      }
      if (wasStarted) AggiornaIngressiAperti();
    }
    return status;
  }

  OSStatus CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void* clientData,
                          AudioDeviceIOProcID* outID) override {
    if (auto f = Fault("CreateIOProcID", device)) return *f;
    if (!DeviceSeen(device)) return kErrBadObject;
    if (!proc || !outID) return kErrIllegalOperation;
    std::lock_guard<std::mutex> lock(procMutex_);
    AudioDeviceIOProcID id = nextProc_++;
    procs_[id] = {device, proc, clientData, false, {}, {}};
    *outID = id;
    return kNoError;
  }
  OSStatus DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Fault("DestroyIOProcID", device)) return *f;
    {
      std::lock_guard<std::mutex> lock(procMutex_);
      auto it = procs_.find(id);
      if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
      const bool started = it->second.started;
      procs_.erase(it);
      if (started) AggiornaIngressiAperti();
    }
    motore_.Ferma(device, id);
    return DeviceSeen(device) ? kNoError : kErrBadObject;
  }
  OSStatus DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Fault("DeviceStart", device)) return *f;
    if (!DeviceSeen(device)) return kErrBadObject;
    if (id == 0) return kNoError;  // the hardware alone, no proc to call
    std::lock_guard<std::mutex> lock(procMutex_);
    auto it = procs_.find(id);
    if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
    // No IO thread to be had: the device cannot run, as a Mac refuses a
    // start it cannot serve. The fault "FiloIO" makes the system refuse the
    // thread, as when it runs out of memory or threads.
    const bool filoNegato = Fault("FiloIO", device).has_value();
    if (!motore_.Avvia(device, id, it->second.proc, it->second.clientData, filoNegato,
                       it->second.inputUsage)) {
      return kErrIllegalOperation;
    }
    it->second.started = true;
    AggiornaIngressiAperti();
    return kNoError;
  }
  OSStatus DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) override {
    if (auto f = Fault("DeviceStop", device)) return *f;
    if (id == 0) return DeviceSeen(device) ? kNoError : kErrBadObject;
    {
      std::lock_guard<std::mutex> lock(procMutex_);
      auto it = procs_.find(id);
      if (it == procs_.end() || it->second.device != device) return kErrIllegalOperation;
      if (it->second.started) {
        it->second.started = false;
        AggiornaIngressiAperti();
      }
    }
    // Stopped whatever else happened to the device meanwhile.
    motore_.Ferma(device, id);
    return DeviceSeen(device) ? kNoError : kErrBadObject;
  }

  OSStatus QueueNewOutput(const AudioStreamBasicDescription& format,
                          AudioQueueOutputCallback callback, void* userData,
                          AudioQueueRef* outQueue) override {
    if (auto f = Fault("QueueNewOutput")) return *f;
    return queues_.New(format, callback, userData, outQueue);
  }
  OSStatus QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                               AudioQueueBuffer** outBuffer) override {
    if (auto f = Fault("QueueAllocateBuffer")) return *f;
    return queues_.AllocateBuffer(queue, bytes, outBuffer);
  }
  OSStatus QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) override {
    if (auto f = Fault("QueueEnqueueBuffer")) return *f;
    return queues_.Enqueue(queue, buffer);
  }
  OSStatus QueueStart(AudioQueueRef queue) override {
    if (auto f = Fault("QueueStart")) return *f;
    return queues_.Start(queue);
  }
  OSStatus QueueStop(AudioQueueRef queue, bool) override {
    if (auto f = Fault("QueueStop")) return *f;
    return queues_.Stop(queue);
  }
  OSStatus QueueDispose(AudioQueueRef queue, bool) override {
    if (auto f = Fault("QueueDispose")) return *f;
    return queues_.Dispose(queue);
  }

  std::optional<SystemVersion> GetSystemVersion() override {
    if (Fault("GetSystemVersion")) return std::nullopt;
    return View()->versione;
  }

  std::string NewUUID() override {
    std::uint64_t hi, lo;
    {
      std::lock_guard<std::mutex> lock(randomMutex_);
      hi = random_();
      lo = random_();
    }
    hi = (hi & ~0xF000ULL) | 0x4000ULL;                      // version 4
    lo = (lo & ~(3ULL << 62)) | (2ULL << 62);                // RFC 4122 variant
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-%04llX-%04llX-%04llX-%012llX",
                  static_cast<unsigned long long>(hi >> 32),
                  static_cast<unsigned long long>((hi >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(hi & 0xFFFF),
                  static_cast<unsigned long long>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return text;
  }

 private:
  struct ProcRecord {
    AudioObjectID device;
    AudioDeviceIOProc proc;
    void* clientData;
    bool started = false;
    std::vector<std::uint8_t> inputUsage, outputUsage;  // empty: every stream on
  };

  // The state as this process sees it, re-read when the file changed or an
  // owner died, and at every read while time alone changes it.
  std::shared_ptr<const StatoAudioMac> View() {
    std::lock_guard<std::mutex> lock(viewMutex_);
    bool changed = false;
    std::shared_ptr<const nlohmann::json> doc = stato_.Istantanea(&changed);
    if (changed || !raw_) {
      raw_ = std::make_shared<StatoAudioMac>(vista::MembroAudio(*doc).value_or(vista::SenzaMacOS()));
    }
    if (changed || !view_ || vista::HaProprietariMorti(*view_, self_) ||
        vista::CambiaColTempo(*raw_)) {
      view_ = std::make_shared<const StatoAudioMac>(
          vista::PerProcesso(*raw_, self_, orologio_->AdessoNs()));
    }
    return view_;
  }

  bool DeviceSeen(AudioObjectID device) {
    auto v = View();
    for (const auto& d : v->dispositivi) {
      if (d.id == device) return true;
    }
    return false;
  }

  // Applies `op` to the current state under the folder's lock and writes the
  // state back when it succeeded (or when dead owners' objects were cleaned).
  OSStatus Change(const std::function<OSStatus(StatoAudioMac&)>& op) {
    OSStatus result = kErrIllegalOperation;
    auto error = stato_.Aggiorna([&](nlohmann::json& doc) {
      std::optional<StatoAudioMac> s = vista::MembroAudio(doc);
      if (!s) {
        // No Mac here: the operation sees an empty machine and nothing is kept.
        StatoAudioMac none = vista::SenzaMacOS();
        result = op(none);
        if (result == kNoError) result = kErrIllegalOperation;
        return false;
      }
      bool cleaned = oggetti::RemoveOrphans(*s, [this](std::int32_t pid) {
        return pid == self_ || oggetti::ProcessAlive(pid);
      });
      // What others did to the mutes up to now happens before this write (a
      // mute written after an outside unmute stays), and a change of use
      // made by this write counts from now.
      const std::int64_t adesso = orologio_->AdessoNs();
      ApplicaRegoleMuto(*s, adesso);
      result = op(*s);
      ApplicaRegoleMuto(*s, adesso);
      if (result != kNoError && !cleaned) return false;
      doc["audio"] = *s;
      return true;
    });
    {
      std::lock_guard<std::mutex> lock(viewMutex_);
      raw_.reset();  // Aggiorna refreshed the folder's cache: parse it again
      view_.reset();
    }
    return error ? kErrIllegalOperation : result;
  }

  // The status a fault in the state makes `operation` fail with; a counted
  // fault is used up in the file so that every process sees it used.
  std::optional<OSStatus> Fault(const char* operation, std::optional<AudioObjectID> object = {},
                                std::optional<std::uint32_t> selector = {}) {
    const SimGuasto* f = oggetti::MatchingFault(*View(), operation, object, selector);
    if (!f) return std::nullopt;
    if (f->restanti < 0) return f->status;
    std::optional<OSStatus> status;
    Change([&](StatoAudioMac& s) {
      status = oggetti::ConsumeFault(s, operation, object, selector);
      return status ? kNoError : kErrIllegalOperation;
    });
    return status;
  }

  std::optional<CicloIO> Ciclo(AudioObjectID device) { return CicloDi(*View(), device, true); }

  // Which devices' inputs this process's running procs hold open, written
  // to the state when that changed. Caller holds procMutex_.
  void AggiornaIngressiAperti() {
    std::vector<AudioObjectID> opened;
    auto v = View();
    for (const auto& [id, p] : procs_) {
      if (!p.started) continue;
      for (AudioObjectID d : IngressiAperti(*v, p.device, p.inputUsage)) opened.push_back(d);
    }
    bool listed = false;
    for (const auto& d : v->dispositivi) {
      const bool open = std::find(opened.begin(), opened.end(), d.id) != opened.end();
      listed |= open != (std::find(d.utentiIngresso.begin(), d.utentiIngresso.end(), self_) != d.utentiIngresso.end());
    }
    if (!listed) return;
    (void)Change([&](StatoAudioMac& s) {
      return oggetti::MarkInputsOpened(s, self_, opened) ? kNoError : kErrIllegalOperation;
    });
  }

  // Stream usage belongs to an IO proc of this process.
  OSStatus LeggiUsoFlussi(AudioObjectID object, const PropertyAddress& a, std::uint32_t* ioSize,
                          void* data) {
    std::lock_guard<std::mutex> lock(procMutex_);
    auto it = procs_.find(modello::StreamUsageProc(ioSize ? *ioSize : 0, data));
    if (it == procs_.end() || it->second.device != object) return kErrIllegalOperation;
    const auto& usage = a.scope == kScopeInput ? it->second.inputUsage : it->second.outputUsage;
    return modello::ReadStreamUsage(*View(), object, a, usage, ioSize, data);
  }
  OSStatus ScriviUsoFlussi(AudioObjectID object, const PropertyAddress& a, std::uint32_t size,
                           const void* data) {
    std::lock_guard<std::mutex> lock(procMutex_);
    auto it = procs_.find(modello::StreamUsageProc(size, data));
    if (it == procs_.end() || it->second.device != object) return kErrIllegalOperation;
    std::vector<std::uint8_t> usage;
    OSStatus status = modello::WriteStreamUsage(*View(), object, a, size, data, &usage);
    if (status != kNoError) return status;
    if (a.scope != kScopeInput) {
      it->second.outputUsage = std::move(usage);
      return kNoError;
    }
    it->second.inputUsage = usage;
    motore_.ImpostaUso(object, it->first, std::move(usage));
    AggiornaIngressiAperti();
    return kNoError;
  }

  StatoCondiviso stato_;
  const std::int32_t self_;
  const std::shared_ptr<OrologioCicli> orologio_;
  std::mutex viewMutex_;
  std::shared_ptr<StatoAudioMac> raw_;
  std::shared_ptr<const StatoAudioMac> view_;
  std::mutex procMutex_;
  std::map<AudioDeviceIOProcID, ProcRecord> procs_;
  AudioDeviceIOProcID nextProc_ = 1;
  CodeUscita queues_;
  std::mutex randomMutex_;
  // Declared last among the threads' users so that their threads stop first.
  MotoreIO motore_;
  Sorvegliante sorvegliante_;
  std::mt19937_64 random_;
};

}  // namespace

std::unique_ptr<Audio> NuovoMacCondiviso(const std::string& folder, OpzioniMacCondiviso opzioni) {
  std::unique_ptr<Audio> dentro;
  try {
    dentro = std::make_unique<MacCondiviso>(folder, std::move(opzioni));
  } catch (...) {
    // A Mac that cannot be set up fails every call instead of the program.
  }
  return AudioProtetto(std::move(dentro));
}

}  // namespace simmac
