/*
 * One IO thread runs per device with started procs: Avvia creates the entry and its thread, Esegui
 * sleeps to each cycle's deadline, Ciclo asks the source and calls a copy of the procs, and
 * Ripassa sets the next deadline. Ferma, FermaDispositivo and the destructor all stop procs
 * through FermaConLock, which retires a device once its last proc goes and waits out a running
 * cycle. Tap frame counts in frameTap_ outlive devices, so successive devices reading one tap
 * continue its numbering.
 */
#include "audio/motore_io.h"

#include "audio/generatore_audio.h"

#include <system_error>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {
// Further behind than this (a stopped process, a debugger), the thread starts
// pacing afresh instead of delivering the backlog at once.
constexpr std::int64_t kRitardoMassimoNs = 1'000'000'000;
}  // namespace

MotoreIO::MotoreIO(std::shared_ptr<OrologioCicli> orologio, FonteCiclo fonte)
    : orologio_(std::move(orologio)), fonte_(std::move(fonte)) {}

// FermaConLock drops mutex_ while it waits, so no iterator is kept across it: each round takes the
// first device afresh and stops all its procs, which removes it from the table.
MotoreIO::~MotoreIO() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!dispositivi_.empty()) {
    std::vector<AudioDeviceIOProcID> ids;
    auto& [dispositivo, d] = *dispositivi_.begin();
    for (const auto& [id, p] : d->procs) ids.push_back(id);
    if (ids.empty()) {
      // Cannot happen: a device without procs is removed at once.
      dispositivi_.erase(dispositivi_.begin());
      continue;
    }
    FermaConLock(lock, dispositivo, ids);
  }
  std::vector<std::unique_ptr<Dispositivo>> fermati = std::move(fermati_);
  lock.unlock();
  // Joined only after mutex_ is released; if the engine is destroyed on one of these threads, that
  // one is detached instead, since a thread joining itself would throw.
  for (auto& d : fermati) {
    if (d->filo.joinable() && d->filo.get_id() != std::this_thread::get_id()) d->filo.join();
    else if (d->filo.joinable()) d->filo.detach();
  }
}

bool MotoreIO::Avvia(AudioObjectID dispositivo, AudioDeviceIOProcID id, AudioDeviceIOProc proc,
                     void* clientData, bool filoNegato, std::vector<std::uint8_t> uso) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto trovato = dispositivi_.find(dispositivo);
  // A running device keeps its thread; the proc is inserted, or replaces one with the same id, and
  // the next cycle's copy of the list picks it up.
  if (trovato != dispositivi_.end()) {
    try {
        trovato->second->procs[id] = {proc, clientData, std::move(uso)};
    } catch (...) {
      return false;
    }
    return true;
  }
  // A device enters the table only with its thread running: a half-built
  // entry would leave Ferma joining a thread that never was.
  try {
    auto d = std::make_unique<Dispositivo>();
    d->procs[id] = {proc, clientData, std::move(uso)};
    auto& slot = dispositivi_[dispositivo];
    try {
      // A refused thread is reported the way std::thread reports it.
      if (filoNegato) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      d->filo = std::thread(&MotoreIO::Esegui, this, dispositivo, d.get());
    } catch (...) {
      // A failed start takes the empty slot out again, leaving the table as it was.
      dispositivi_.erase(dispositivo);
      return false;
    }
    // idFilo is set and the slot filled before mutex_ is released; the new thread reads ferma only
    // under mutex_, so it never sees a half-set device.
    d->idFilo = d->filo.get_id();
    slot = std::move(d);
  } catch (...) {
    return false;
  }
  return true;
}

void MotoreIO::ImpostaUso(AudioObjectID dispositivo, AudioDeviceIOProcID id,
                          std::vector<std::uint8_t> uso) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = dispositivi_.find(dispositivo);
  if (it == dispositivi_.end()) return;
  auto proc = it->second->procs.find(id);
  if (proc != it->second->procs.end()) proc->second.uso = std::move(uso);
}

void MotoreIO::Ferma(AudioObjectID dispositivo, AudioDeviceIOProcID id) {
  std::unique_lock<std::mutex> lock(mutex_);
  FermaConLock(lock, dispositivo, {id});
}

void MotoreIO::FermaDispositivo(AudioObjectID dispositivo) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = dispositivi_.find(dispositivo);
  if (it == dispositivi_.end()) return;
  std::vector<AudioDeviceIOProcID> ids;
  for (const auto& [id, p] : it->second->procs) ids.push_back(id);
  FermaConLock(lock, dispositivo, ids);
}

// Entered and left with mutex_ held, though it drops it in between; ids the device lacks are
// skipped, and the device leaves the table only together with its last proc.
void MotoreIO::FermaConLock(std::unique_lock<std::mutex>& lock, AudioObjectID dispositivo,
                            const std::vector<AudioDeviceIOProcID>& ids) {
  auto it = dispositivi_.find(dispositivo);
  if (it == dispositivi_.end()) return;
  Dispositivo* d = it->second.get();
  for (auto id : ids) d->procs.erase(id);
  std::unique_ptr<Dispositivo> proprio;
  if (d->procs.empty()) {
    d->ferma = true;
    proprio = std::move(it->second);
    dispositivi_.erase(it);
    cv_.notify_all();
  }
  // On the device's own thread the running cycle already holds mutexChiamate, so waiting for it
  // there would deadlock.
  bool sulSuoFilo = d->idFilo == std::this_thread::get_id();
  lock.unlock();
  if (!sulSuoFilo) {
    // A cycle copies its procs with mutexChiamate held and calls them before
    // releasing it: once we get it, no cycle is calling a removed proc.
    std::lock_guard<std::mutex> wait(d->mutexChiamate);
  }
  if (proprio) {
    // A thread cannot join itself: fermati_ keeps the device for the destructor, and Esegui ends
    // after the proc returns because ferma is now set.
    if (sulSuoFilo) {
      lock.lock();
      fermati_.push_back(std::move(proprio));
      return;
    }
    proprio->filo.join();
  }
  lock.lock();
}

bool MotoreIO::InEsecuzione(AudioObjectID dispositivo) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dispositivi_.count(dispositivo) > 0;
}

bool MotoreIO::InEsecuzione(AudioObjectID dispositivo, AudioDeviceIOProcID id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = dispositivi_.find(dispositivo);
  return it != dispositivi_.end() && it->second->procs.count(id) > 0;
}

void MotoreIO::DimenticaTap(AudioObjectID tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  frameTap_.erase(tap);
}

void MotoreIO::Esegui(AudioObjectID dispositivo, Dispositivo* d) {
  GeneratoreAudio generatore;
  Uscita uscita;
  std::optional<CicloIO> ciclo = fonte_(dispositivo);
  // Without a source answer, or with a zero rate or size, pacing starts at 48000 Hz and 512
  // frames.
  Passo passo{ciclo && ciclo->frequenza > 0 ? ciclo->frequenza : 48000,
              ciclo && ciclo->frames > 0 ? ciclo->frames : 512u, orologio_->AdessoNs()};

  std::unique_lock<std::mutex> lock(mutex_);
  while (!d->ferma) {
    std::int64_t scadenza = ScadenzaCiclo(passo.inizioNs, passo.frequenza, passo.frames, passo.k);
    orologio_->AttendiFino(scadenza, lock, cv_, [d] { return d->ferma; });
    if (d->ferma) break;
    lock.unlock();
    // Measured before this cycle's procs run, so the time they take is not counted as lateness of
    // this deadline.
    bool inRitardo = orologio_->AdessoNs() - scadenza > kRitardoMassimoNs;
    ciclo = Ciclo(dispositivo, d, passo.frames, scadenza, generatore, uscita);
    uscita.sampleTime += passo.frames;
    lock.lock();
    Ripassa(passo, scadenza, inRitardo, ciclo);
  }
}

std::optional<CicloIO> MotoreIO::Ciclo(AudioObjectID dispositivo, Dispositivo* d,
                                       std::uint32_t frames, std::int64_t scadenzaNs,
                                       GeneratoreAudio& generatore, Uscita& uscita) {
  // Out of memory in one cycle loses that cycle, as an overload would; it
  // must not end the program that started the device.
  try {
    // Asked before mutexChiamate is taken, so a Ferma waiting on that mutex does not also wait for
    // the source.
    std::optional<CicloIO> ciclo = fonte_(dispositivo);
    std::lock_guard<std::mutex> chiamando(d->mutexChiamate);
    std::uint64_t primoFrame = 0;
    // The copy is taken under mutexChiamate: a proc removed after it is still called this cycle,
    // but its Ferma blocks until the cycle releases the mutex.
    std::vector<Proc> procs = PrendiProcs(d, ciclo, frames, &primoFrame);
    if (ciclo && !procs.empty()) {
      const AudioBufferList* ingresso = generatore.Ingresso(*ciclo, primoFrame, frames, scadenzaNs);
      ChiamaProcs(dispositivo, procs, *ciclo, ingresso, frames, scadenzaNs, generatore, uscita);
    }
    return ciclo;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<MotoreIO::Proc> MotoreIO::PrendiProcs(Dispositivo* d, const std::optional<CicloIO>& ciclo,
                                                  std::uint32_t frames, std::uint64_t* primoFrame) {
  std::vector<Proc> procs;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, p] : d->procs) procs.push_back(p);
  // The count advances only on cycles that call procs: after three 512-frame cycles on one device
  // it is 1536, and the next device reading the tap starts there; an unseen tap starts at 0.
  if (ciclo && ciclo->tap && !procs.empty()) {
    *primoFrame = frameTap_[*ciclo->tap];
    frameTap_[*ciclo->tap] += frames;
  }
  return procs;
}

void MotoreIO::ChiamaProcs(AudioObjectID dispositivo, const std::vector<Proc>& procs,
                           const CicloIO& ciclo, const AudioBufferList* ingresso,
                           std::uint32_t frames, std::int64_t scadenzaNs,
                           GeneratoreAudio& generatore, Uscita& uscita) {
  // The header is BufferListBytes(1) rounded up to 8-byte words; samples are 4-byte floats, two
  // per word, so 512 frames of 2 channels take 512 words.
  std::size_t header = (BufferListBytes(1) + 7) / 8;
  // Zero-filled on every cycle, so each cycle's output starts silent.
  uscita.memoria.assign(header + (static_cast<std::size_t>(frames) * ciclo.canaliUscita + 1) / 2, 0);
  auto* listaUscita = reinterpret_cast<AudioBufferList*>(uscita.memoria.data());
  listaUscita->mNumberBuffers = ciclo.canaliUscita ? 1 : 0;
  listaUscita->mBuffers[0] = {ciclo.canaliUscita, frames * ciclo.canaliUscita * 4,
                         uscita.memoria.data() + header};
  // One stamp serves as now, input time and output time: the running output sample count, and the
  // cycle's deadline in ns as host time.
  AudioTimeStamp tempo;
  tempo.mSampleTime = static_cast<double>(uscita.sampleTime);
  tempo.mHostTime = static_cast<std::uint64_t>(scadenzaNs);
  for (const auto& p : procs) {
    p.proc(dispositivo, &tempo, generatore.PerUso(ingresso, ciclo, p.uso), &tempo, listaUscita,
           &tempo, p.clientData);
  }
}

void MotoreIO::Ripassa(Passo& passo, std::int64_t scadenzaNs, bool inRitardo,
                       const std::optional<CicloIO>& ciclo) {
  ++passo.k;
  // Lateness wins over a change of rate or size; the change is then seen again by the next
  // Ripassa, because passo still holds the old values.
  if (inRitardo) {
    passo.inizioNs = orologio_->AdessoNs();
    passo.k = 0;
  } else if (ciclo && (ciclo->frequenza != passo.frequenza || ciclo->frames != passo.frames) &&
             ciclo->frequenza > 0 && ciclo->frames > 0) {
    // A new rate or IO size takes effect from this cycle's end.
    passo.inizioNs = scadenzaNs;
    // With k at 0, later deadlines count from this cycle's end at the new rate rather than from
    // the old anchor.
    passo.k = 0;
    passo.frequenza = ciclo->frequenza;
    passo.frames = ciclo->frames;
  }
}

}  // namespace simmac
