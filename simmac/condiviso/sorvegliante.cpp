#include "condiviso/sorvegliante.h"

#include <chrono>

#include "audio/modello_proprieta.h"
#include "simmac/stato_condiviso.h"
#include "condiviso/vista_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

Sorvegliante::Sorvegliante(std::string folder, std::int32_t self, int intervalloMs,
                           std::shared_ptr<OrologioCicli> orologio)
    : folder_(std::move(folder)),
      self_(self),
      intervalloMs_(intervalloMs > 0 ? intervalloMs : 20),
      orologio_(std::move(orologio)) {}

Sorvegliante::~Sorvegliante() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Sorvegliante::Add(AudioObjectID object, const PropertyAddress& address,
                       PropertyListener listener) {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    listeners_.push_back({object, address, std::move(listener)});
  } catch (...) {
    return false;
  }
  if (!started_) {
    try {
      thread_ = std::thread(&Sorvegliante::Run, this);
    } catch (...) {
      // Nobody would ever call it: the registration fails, a later one may
      // start the thread.
      listeners_.pop_back();
      return false;
    }
    started_ = true;
    // A change made right after registering must be heard: wait until the
    // thread holds the state the listener was registered against.
    cv_.wait(lock, [this] { return ready_; });
  }
  return true;
}

void Sorvegliante::Run() {
  try {
    Ascolta();
  } catch (...) {
    // Out of memory on the watching thread: listeners fall silent (the
    // programs poll as well); the registering call must not wait forever.
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
    cv_.notify_all();
  }
}

void Sorvegliante::Ascolta() {
  StatoCondiviso stato(folder_);
  StatoAudioMac raw = vista::MembroAudio(stato.Leggi()).value_or(vista::SenzaMacOS());
  StatoAudioMac before = vista::PerProcesso(raw, self_, orologio_->AdessoNs());
  std::unique_lock<std::mutex> lock(mutex_);
  ready_ = true;
  cv_.notify_all();
  while (!stop_) {
    cv_.wait_for(lock, std::chrono::milliseconds(intervalloMs_), [this] { return stop_; });
    if (stop_) break;
    lock.unlock();
    bool changed = false;
    std::shared_ptr<const nlohmann::json> doc = stato.Istantanea(&changed);
    if (changed) raw = vista::MembroAudio(*doc).value_or(vista::SenzaMacOS());
    std::vector<modello::Change> changes;
    if (changed || vista::HaProprietariMorti(before, self_) || vista::CambiaColTempo(raw)) {
      StatoAudioMac after = vista::PerProcesso(raw, self_, orologio_->AdessoNs());
      changes = modello::Differences(before, after);
      before = std::move(after);
    }
    lock.lock();
    for (const auto& change : changes) {
      std::vector<PropertyListener> hearing;
      for (const auto& l : listeners_) {
        if (l.object == change.object && modello::AddressMatches(l.address, change.address)) {
          hearing.push_back(l.callback);
        }
      }
      lock.unlock();
      for (auto& callback : hearing) callback(1, &change.address);
      lock.lock();
    }
  }
}

}  // namespace simmac
