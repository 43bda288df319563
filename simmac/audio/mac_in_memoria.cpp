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
  struct Listener {
    AudioObjectID object;
    PropertyAddress address;
    PropertyListener callback;
  };
  struct IOProc {
    AudioObjectID device;
    AudioDeviceIOProc proc;
    void* clientData;
    bool started = false;
    std::vector<std::uint8_t> inputUsage, outputUsage;  // empty: every stream on
  };

  mutable std::mutex mutex;
  StatoAudioMac state;
  std::map<std::string, int> calls;
  int tapsCreated = 0, tapsDestroyed = 0, aggregatesCreated = 0, aggregatesDestroyed = 0;
  int ioProcsCreated = 0, ioProcsDestroyed = 0;
  nlohmann::json lastAggregate;
  std::vector<TapDescription> tapDescriptions;
  std::vector<Listener> listeners;
  std::map<AudioDeviceIOProcID, IOProc> ioProcs;
  AudioDeviceIOProcID nextIOProc = 1;
  std::map<AudioObjectID, std::uint64_t> tapFrames, deviceFrames;
  std::uint64_t nextUuid = 1;
  std::int64_t adessoNs = 0;
  CodeUscita queues;
  GeneratoreAudio generator;

  // Counts the call and tells whether a fault makes it fail. Caller holds mutex.
  std::optional<OSStatus> Begin(const char* operation, std::optional<AudioObjectID> object = {},
                                std::optional<std::uint32_t> selector = {}) {
    ++calls[operation];
    return oggetti::ConsumeFault(state, operation, object, selector);
  }

  void Deliver(const std::vector<modello::Change>& changes) {
    for (const auto& change : changes) {
      std::vector<PropertyListener> hearing;
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : listeners) {
          if (l.object == change.object && modello::AddressMatches(l.address, change.address)) {
            hearing.push_back(l.callback);
          }
        }
      }
      for (auto& callback : hearing) callback(1, &change.address);
    }
  }

  // Records which devices' inputs the started procs hold open; the changes
  // to deliver once the lock is released. Caller holds mutex.
  std::vector<modello::Change> AggiornaIngressi() {
    std::vector<AudioObjectID> opened;
    for (const auto& [id, p] : ioProcs) {
      if (!p.started) continue;
      for (AudioObjectID d : IngressiAperti(state, p.device, p.inputUsage)) opened.push_back(d);
    }
    StatoAudioMac before = state;
    if (!oggetti::MarkInputsOpened(state, ::getpid(), opened)) return {};
    return modello::Differences(before, state);
  }

  void CicloDispositivo(AudioObjectID device, std::uint32_t frames);
  std::vector<AudioObjectID> DispositiviAvviati();

  struct Due {
    IOProc proc;
    const AudioBufferList* input;
    AudioTimeStamp time;
  };
};

MacInMemoria::MacInMemoria() : MacInMemoria(StatoAudioMac{}) {}
MacInMemoria::MacInMemoria(StatoAudioMac state) : impl_(std::make_unique<Impl>()) {
  impl_->state = std::move(state);
}
MacInMemoria::~MacInMemoria() = default;

StatoAudioMac& MacInMemoria::Stato() { return impl_->state; }

int MacInMemoria::Chiamate(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->calls.find(operation);
  return it == impl_->calls.end() ? 0 : it->second;
}
int MacInMemoria::ChiamateTotali() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  int total = 0;
  for (const auto& [name, n] : impl_->calls) total += n;
  return total;
}
void MacInMemoria::AzzeraChiamate() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->calls.clear();
}

void MacInMemoria::Fallisci(const std::string& operation, OSStatus status, int times,
                        std::optional<AudioObjectID> object,
                        std::optional<std::uint32_t> selector) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state.guasti.push_back({operation, object, selector, status, times});
}

int MacInMemoria::TapCreati() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->tapsCreated; }
int MacInMemoria::TapDistrutti() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->tapsDestroyed; }
int MacInMemoria::AggregatiCreati() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->aggregatesCreated; }
int MacInMemoria::AggregatiDistrutti() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->aggregatesDestroyed; }
int MacInMemoria::IOProcCreati() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->ioProcsCreated; }
int MacInMemoria::IOProcDistrutti() const { std::lock_guard<std::mutex> l(impl_->mutex); return impl_->ioProcsDestroyed; }
int MacInMemoria::CodeCreate() const { return impl_->queues.Created(); }
int MacInMemoria::CodeEliminate() const { return impl_->queues.Disposed(); }

int MacInMemoria::OggettiVivi() const {
  int queues = impl_->queues.Created() - impl_->queues.Disposed();
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->tapsCreated - impl_->tapsDestroyed + impl_->aggregatesCreated -
         impl_->aggregatesDestroyed + impl_->ioProcsCreated - impl_->ioProcsDestroyed + queues;
}

nlohmann::json MacInMemoria::DescrizioneUltimoAggregato() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->lastAggregate;
}
std::vector<TapDescription> MacInMemoria::DescrizioniTap() const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  return impl_->tapDescriptions;
}
bool MacInMemoria::InEsecuzione(AudioObjectID device) const {
  std::lock_guard<std::mutex> l(impl_->mutex);
  for (const auto& [id, p] : impl_->ioProcs) {
    if (p.device == device && p.started) return true;
  }
  return false;
}

void MacInMemoria::EseguiCicloIO(const AudioBufferList* input) {
  std::vector<Impl::Due> due;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& [id, p] : impl_->ioProcs) {
      if (!p.started) continue;
      AudioTimeStamp t;
      t.mSampleTime = static_cast<double>(impl_->deviceFrames[p.device]);
      due.push_back({p, input, t});
    }
  }
  for (auto& d : due) {
    d.proc.proc(d.proc.device, &d.time, d.input, &d.time, nullptr, &d.time, d.proc.clientData);
  }
}

// One cycle of `device`: its procs (started ones, taken under the lock) are
// called with `frames` frames of its input.
void MacInMemoria::Impl::CicloDispositivo(AudioObjectID device, std::uint32_t frames) {
  Impl& impl = *this;
  std::vector<IOProc> procs;
  const AudioBufferList* input = nullptr;
  std::vector<std::uint64_t> outputMemory;
  AudioBufferList* output = nullptr;
  AudioTimeStamp time;
  std::optional<CicloIO> cycle;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    for (const auto& [id, p] : impl.ioProcs) {
      if (p.started && p.device == device) procs.push_back(p);
    }
    StatoAudioMac& s = impl.state;
    cycle = CicloDi(s, device, false);
    if (!cycle || procs.empty()) return;  // destroyed under its procs: nothing runs
    std::uint64_t& sampleTime = impl.deviceFrames[device];
    time.mSampleTime = static_cast<double>(sampleTime);
    time.mHostTime = static_cast<std::uint64_t>(sampleTime * 1e9 / cycle->rate);
    std::uint64_t first = 0;
    if (cycle->tap) {
      first = impl.tapFrames[*cycle->tap];
      impl.tapFrames[*cycle->tap] += frames;
    }
    input = impl.generator.Input(*cycle, first, frames, static_cast<std::int64_t>(time.mHostTime));
    // The output is the procs' to fill; nothing plays it.
    outputMemory.assign((BufferListBytes(1) + 7) / 8 + (frames * cycle->canaliUscita + 1) / 2, 0);
    output = reinterpret_cast<AudioBufferList*>(outputMemory.data());
    output->mNumberBuffers = cycle->canaliUscita ? 1 : 0;
    output->mBuffers[0].mNumberChannels = cycle->canaliUscita;
    output->mBuffers[0].mDataByteSize = frames * cycle->canaliUscita * 4;
    output->mBuffers[0].mData = outputMemory.data() + (BufferListBytes(1) + 7) / 8;
    sampleTime += frames;
  }
  for (auto& p : procs) {
    const AudioBufferList* seen = impl.generator.ForUsage(input, *cycle, p.inputUsage);
    p.proc(device, &time, seen, &time, output, &time, p.clientData);
  }
}

std::vector<AudioObjectID> MacInMemoria::Impl::DispositiviAvviati() {
  Impl& impl = *this;
  std::lock_guard<std::mutex> lock(impl.mutex);
  std::vector<AudioObjectID> dispositivi;
  for (const auto& [id, p] : impl.ioProcs) {
    if (p.started && std::find(dispositivi.begin(), dispositivi.end(), p.device) == dispositivi.end()) {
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
    std::uint64_t left = 0;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      auto cycle = CicloDi(impl_->state, device, false);
      if (cycle) left = static_cast<std::uint64_t>(secondi * cycle->rate + 0.5);
    }
    while (left > 0) {
      std::uint32_t frames = 0;
      {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto cycle = CicloDi(impl_->state, device, false);
        if (!cycle) break;
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(cycle->frames, left));
      }
      impl_->CicloDispositivo(device, frames);
      left -= frames;
    }
  }
}

void MacInMemoria::ChiamaAscoltatori(AudioObjectID object, const PropertyAddress& address) {
  impl_->Deliver({{object, address}});
}

void MacInMemoria::AvanzaTempo(std::int64_t ns) {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const StatoAudioMac before = impl_->state;
    ApplicaRegoleMuto(impl_->state, impl_->adessoNs);
    impl_->adessoNs += ns;
    ApplicaRegoleMuto(impl_->state, impl_->adessoNs);
    changes = modello::Differences(before, impl_->state);
  }
  impl_->Deliver(changes);
}

void MacInMemoria::Modifica(const std::function<void(StatoAudioMac&)>& change) {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    StatoAudioMac before = impl_->state;
    change(impl_->state);
    changes = modello::Differences(before, impl_->state);
  }
  impl_->Deliver(changes);
}

void MacInMemoria::OrologioAggregato(bool on) {
  Modifica([on](StatoAudioMac& s) { s.orologioAggregato = on; });
}
void MacInMemoria::TapSegueDispositivo(bool on) {
  Modifica([on](StatoAudioMac& s) { s.tapSegueDispositivo = on; });
}
void MacInMemoria::PermessoAudio(bool granted) {
  Modifica([granted](StatoAudioMac& s) { s.permessoAudio = granted; });
}
void MacInMemoria::Zeri(std::optional<SimZeri> window) {
  Modifica([window](StatoAudioMac& s) { s.zeri = window; });
}
void MacInMemoria::FlussiAggregatoReali(bool on) {
  Modifica([on](StatoAudioMac& s) { s.flussiSottoDispositivi = on; });
}
void MacInMemoria::CambiaFrequenza(AudioObjectID device, double hz) {
  Modifica([device, hz](StatoAudioMac& s) {
    if (SimDispositivo* d = s.TrovaDispositivo(device)) d->nominalSampleRate = hz;
  });
}

bool MacInMemoria::HasProperty(AudioObjectID object, const PropertyAddress& address) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->Begin("HasProperty", object, address.selector)) return false;
  return modello::Has(impl_->state, object, address);
} catch (...) {
  return false;
}

OSStatus MacInMemoria::GetPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                           std::uint32_t, const void*, std::uint32_t* outSize) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("GetPropertyDataSize", object, address.selector)) return *f;
  return modello::DataSize(impl_->state, object, address, outSize);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::GetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                       std::uint32_t, const void*, std::uint32_t* ioSize,
                                       void* data) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("GetPropertyData", object, address.selector)) return *f;
  if (address.selector == sel::kIOProcStreamUsage && modello::Has(impl_->state, object, address)) {
    // The usage belongs to the IO proc the data names.
    auto it = impl_->ioProcs.find(modello::StreamUsageProc(ioSize ? *ioSize : 0, data));
    if (it == impl_->ioProcs.end() || it->second.device != object) return kErrIllegalOperation;
    const auto& usage = address.scope == kScopeInput ? it->second.inputUsage : it->second.outputUsage;
    return modello::ReadStreamUsage(impl_->state, object, address, usage, ioSize, data);
  }
  return modello::Get(impl_->state, object, address, ioSize, data);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::IsPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                          bool* outSettable) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("IsPropertySettable", object, address.selector)) return *f;
  return modello::Settable(impl_->state, object, address, outSettable);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::SetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                       std::uint32_t, const void*, std::uint32_t size,
                                       const void* data) try {
  std::vector<modello::Change> changes;
  OSStatus status;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("SetPropertyData", object, address.selector)) return *f;
    if (address.selector == sel::kIOProcStreamUsage && modello::Has(impl_->state, object, address)) {
      auto it = impl_->ioProcs.find(modello::StreamUsageProc(size, data));
      if (it == impl_->ioProcs.end() || it->second.device != object) return kErrIllegalOperation;
      auto& usage = address.scope == kScopeInput ? it->second.inputUsage : it->second.outputUsage;
      status = modello::WriteStreamUsage(impl_->state, object, address, size, data, &usage);
      if (status == kNoError) changes = impl_->AggiornaIngressi();
    } else {
      status = modello::Set(impl_->state, object, address, size, data, &changes);
    }
  }
  impl_->Deliver(changes);
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::AddPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                           PropertyListener listener) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("AddPropertyListener", object, address.selector)) return *f;
  if (!listener) return kErrIllegalOperation;
  if (!modello::ObjectExists(impl_->state, object)) return kErrBadObject;
  impl_->listeners.push_back({object, address, std::move(listener)});
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateProcessTap(const TapDescription& description, AudioObjectID* outTap) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("CreateProcessTap")) return *f;
  if (!outTap) return kErrIllegalOperation;
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012llX",
                static_cast<unsigned long long>(impl_->nextUuid++));
  *outTap = oggetti::AddTap(impl_->state, description, ::getpid(), uuid);
  ++impl_->tapsCreated;
  impl_->tapDescriptions.push_back(impl_->state.taps.back().description);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyProcessTap(AudioObjectID tap) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("DestroyProcessTap", tap)) return *f;
  OSStatus status = oggetti::RemoveTap(impl_->state, tap);
  if (status == kNoError) {
    ++impl_->tapsDestroyed;
    impl_->tapFrames.erase(tap);
  }
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateAggregateDevice(const nlohmann::json& description,
                                             AudioObjectID* outDevice) try {
  std::vector<modello::Change> changes;
  OSStatus status;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("CreateAggregateDevice")) return *f;
    status = oggetti::AddAggregate(impl_->state, description, ::getpid(), outDevice);
    if (status != kNoError) return status;
    ++impl_->aggregatesCreated;
    impl_->lastAggregate = description;
    changes.push_back({kSystemObject, {sel::kDevices, kScopeGlobal, kElementMain}});
  }
  impl_->Deliver(changes);
  return status;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyAggregateDevice(AudioObjectID device) try {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("DestroyAggregateDevice", device)) return *f;
    OSStatus status = oggetti::RemoveAggregate(impl_->state, device);
    if (status != kNoError) return status;
    ++impl_->aggregatesDestroyed;
    // The device's procs stop with it; their ids stay to be destroyed.
    for (auto& [id, p] : impl_->ioProcs) {
      if (p.device == device) p.started = false;
    }
    changes = impl_->AggiornaIngressi();
    changes.push_back({kSystemObject, {sel::kDevices, kScopeGlobal, kElementMain}});
  }
  impl_->Deliver(changes);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                      void* clientData, AudioDeviceIOProcID* outID) try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto f = impl_->Begin("CreateIOProcID", device)) return *f;
  if (!impl_->state.TrovaDispositivo(device)) return kErrBadObject;
  if (!proc || !outID) return kErrIllegalOperation;
  AudioDeviceIOProcID id = impl_->nextIOProc++;
  impl_->ioProcs[id] = {device, proc, clientData, false, {}, {}};
  ++impl_->ioProcsCreated;
  *outID = id;
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("DestroyIOProcID", device)) return *f;
    if (!impl_->state.TrovaDispositivo(device)) return kErrBadObject;
    auto it = impl_->ioProcs.find(id);
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    impl_->ioProcs.erase(it);
    ++impl_->ioProcsDestroyed;
    changes = impl_->AggiornaIngressi();
  }
  impl_->Deliver(changes);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("DeviceStart", device)) return *f;
    if (!impl_->state.TrovaDispositivo(device)) return kErrBadObject;
    if (id == 0) return kNoError;  // starts the hardware without a proc
    auto it = impl_->ioProcs.find(id);
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    it->second.started = true;
    changes = impl_->AggiornaIngressi();
  }
  impl_->Deliver(changes);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) try {
  std::vector<modello::Change> changes;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("DeviceStop", device)) return *f;
    if (!impl_->state.TrovaDispositivo(device)) return kErrBadObject;
    if (id == 0) return kNoError;
    auto it = impl_->ioProcs.find(id);
    if (it == impl_->ioProcs.end() || it->second.device != device) return kErrIllegalOperation;
    it->second.started = false;
    changes = impl_->AggiornaIngressi();
  }
  impl_->Deliver(changes);
  return kNoError;
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueNewOutput(const AudioStreamBasicDescription& format,
                                      AudioQueueOutputCallback callback, void* userData,
                                      AudioQueueRef* outQueue) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueNewOutput")) return *f;
  }
  return impl_->queues.New(format, callback, userData, outQueue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                           AudioQueueBuffer** outBuffer) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueAllocateBuffer")) return *f;
  }
  return impl_->queues.AllocateBuffer(queue, bytes, outBuffer);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueEnqueueBuffer")) return *f;
  }
  return impl_->queues.Enqueue(queue, buffer);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueStart(AudioQueueRef queue) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueStart")) return *f;
  }
  return impl_->queues.Start(queue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueStop(AudioQueueRef queue, bool) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueStop")) return *f;
  }
  return impl_->queues.Stop(queue);
} catch (...) {
  return kErrIllegalOperation;
}

OSStatus MacInMemoria::QueueDispose(AudioQueueRef queue, bool) try {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (auto f = impl_->Begin("QueueDispose")) return *f;
  }
  return impl_->queues.Dispose(queue);
} catch (...) {
  return kErrIllegalOperation;
}

std::optional<SystemVersion> MacInMemoria::GetSystemVersion() try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->Begin("GetSystemVersion")) return std::nullopt;
  return impl_->state.versione;
} catch (...) {
  return std::nullopt;
}

std::string MacInMemoria::NewUUID() try {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  ++impl_->calls["NewUUID"];
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012llX",
                static_cast<unsigned long long>(impl_->nextUuid++));
  return uuid;
} catch (...) {
  return std::string();
}

}  // namespace simmac
