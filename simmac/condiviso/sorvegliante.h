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
  Sorvegliante(std::string folder, std::int32_t self, int intervalloMs,
               std::shared_ptr<OrologioCicli> orologio);
  Sorvegliante(const Sorvegliante&) = delete;
  Sorvegliante& operator=(const Sorvegliante&) = delete;
  ~Sorvegliante();

  // False when the listener could not be kept or the watching thread could
  // not be started: the listener is not registered.
  [[nodiscard]] bool Add(piattaforma::AudioObjectID object, const piattaforma::PropertyAddress& address, piattaforma::PropertyListener listener);

 private:
  struct Listener {
    piattaforma::AudioObjectID object;
    piattaforma::PropertyAddress address;
    piattaforma::PropertyListener callback;
  };
  void Run();
  void Ascolta();

  const std::string folder_;
  const std::int32_t self_;
  const int intervalloMs_;
  const std::shared_ptr<OrologioCicli> orologio_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool started_ = false;
  bool ready_ = false;  // the thread has read its first state
  std::vector<Listener> listeners_;
  std::thread thread_;
};

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_SORVEGLIANTE_H_
