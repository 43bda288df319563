// The listeners of the shared Mac: a thread polls the state folder and calls
// the listeners of every address whose value changed, whichever process
// changed it. The thread starts with the first listener and ends with the
// object.
#ifndef SIMMAC_CONDIVISO_SORVEGLIANTE_H_
#define SIMMAC_CONDIVISO_SORVEGLIANTE_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "piattaforma/audio.h"
#include "simmac/orologio_cicli.h"

namespace simmac {

class Sorvegliante {
 public:
  // `orologio` is the Mac's, by which the state seen changes with time.
  Sorvegliante(std::string cartella, std::int32_t pidProprio, int intervalloMs,
               std::shared_ptr<OrologioCicli> orologio);
  Sorvegliante(const Sorvegliante&) = delete;
  Sorvegliante& operator=(const Sorvegliante&) = delete;
  ~Sorvegliante();

  // False when the listener could not be kept or the watching thread could
  // not be started: the listener is not registered.
  [[nodiscard]] bool Aggiungi(piattaforma::AudioObjectID object,
                              const piattaforma::PropertyAddress& address,
                              piattaforma::PropertyListener ascoltatore);

 private:
  struct Ascoltatore {
    piattaforma::AudioObjectID oggetto;
    piattaforma::PropertyAddress indirizzo;
    piattaforma::PropertyListener callback;
  };
  void Esegui();
  void Ascolta();

  const std::string cartella_;
  const std::int32_t pidProprio_;
  const int intervalloMs_;
  const std::shared_ptr<OrologioCicli> orologio_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ferma_ = false;
  bool avviato_ = false;
  bool pronto_ = false;  // the thread has read its first state
  std::vector<Ascoltatore> ascoltatori_;
  std::thread filo_;
};

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_SORVEGLIANTE_H_
