#include "condiviso/sorvegliante.h"

#include <chrono>

#include "audio/modello_proprieta.h"
#include "simmac/stato_condiviso.h"
#include "condiviso/vista_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

Sorvegliante::Sorvegliante(std::string cartella, std::int32_t pidProprio, int intervalloMs,
                           std::shared_ptr<OrologioCicli> orologio)
    : cartella_(std::move(cartella)),
      pidProprio_(pidProprio),
      intervalloMs_(intervalloMs > 0 ? intervalloMs : 20),
      orologio_(std::move(orologio)) {}

Sorvegliante::~Sorvegliante() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ferma_ = true;
  }
  cv_.notify_all();
  if (filo_.joinable()) filo_.join();
}

bool Sorvegliante::Aggiungi(AudioObjectID object, const PropertyAddress& address,
                            PropertyListener ascoltatore) {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    ascoltatori_.push_back({object, address, std::move(ascoltatore)});
  } catch (...) {
    return false;
  }
  if (!avviato_) {
    try {
      filo_ = std::thread(&Sorvegliante::Esegui, this);
    } catch (...) {
      // Nobody would ever call it: the registration fails, a later one may
      // start the thread.
      ascoltatori_.pop_back();
      return false;
    }
    avviato_ = true;
    // A change made right after registering must be heard: wait until the
    // thread holds the state the listener was registered against.
    cv_.wait(lock, [this] { return pronto_; });
  }
  return true;
}

void Sorvegliante::Esegui() {
  try {
    Ascolta();
  } catch (...) {
    // Out of memory on the watching thread: listeners fall silent (the
    // programs poll as well); the registering call must not wait forever.
    std::lock_guard<std::mutex> lock(mutex_);
    pronto_ = true;
    cv_.notify_all();
  }
}

void Sorvegliante::Ascolta() {
  StatoCondiviso stato(cartella_);
  StatoAudioMac grezzo = vista::MembroAudio(stato.Leggi()).value_or(vista::SenzaMacOS());
  StatoAudioMac prima = vista::PerProcesso(grezzo, pidProprio_, orologio_->AdessoNs());
  std::unique_lock<std::mutex> lock(mutex_);
  pronto_ = true;
  cv_.notify_all();
  while (!ferma_) {
    cv_.wait_for(lock, std::chrono::milliseconds(intervalloMs_), [this] { return ferma_; });
    if (ferma_) break;
    lock.unlock();
    bool cambiato = false;
    std::shared_ptr<const nlohmann::json> doc = stato.Istantanea(&cambiato);
    if (cambiato) grezzo = vista::MembroAudio(*doc).value_or(vista::SenzaMacOS());
    std::vector<modello::Cambio> cambi;
    if (cambiato || vista::HaProprietariMorti(prima, pidProprio_) ||
        vista::CambiaColTempo(grezzo)) {
      StatoAudioMac dopo = vista::PerProcesso(grezzo, pidProprio_, orologio_->AdessoNs());
      cambi = modello::Differenze(prima, dopo);
      prima = std::move(dopo);
    }
    lock.lock();
    for (const auto& cambio : cambi) {
      std::vector<PropertyListener> ascoltano;
      for (const auto& l : ascoltatori_) {
        if (l.oggetto == cambio.oggetto &&
            modello::IndirizzoCorrisponde(l.indirizzo, cambio.indirizzo)) {
          ascoltano.push_back(l.callback);
        }
      }
      lock.unlock();
      for (auto& callback : ascoltano) callback(1, &cambio.indirizzo);
      lock.lock();
    }
  }
}

}  // namespace simmac
