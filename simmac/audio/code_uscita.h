// Output audio queues, as much as a silence primer needs: a queue owns the
// buffers allocated on it, accepts only its own buffers, and frees them all
// when disposed. Nothing is audible on the simulated Mac, so buffers are
// taken as played without calling the callback back (a primer never
// refills).
//
// Thread-safe.
#ifndef SIMMAC_AUDIO_CODE_USCITA_H_
#define SIMMAC_AUDIO_CODE_USCITA_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "piattaforma/audio.h"

namespace simmac {

class CodeUscita {
 public:
  [[nodiscard]] piattaforma::OSStatus Crea(const piattaforma::AudioStreamBasicDescription& formato,
                                           piattaforma::AudioQueueOutputCallback callback,
                                           void* userData, piattaforma::AudioQueueRef* outQueue);
  [[nodiscard]] piattaforma::OSStatus AllocaBuffer(piattaforma::AudioQueueRef queue,
                                                   std::uint32_t bytes,
                                                   piattaforma::AudioQueueBuffer** outBuffer);
  [[nodiscard]] piattaforma::OSStatus Accoda(piattaforma::AudioQueueRef queue,
                                             piattaforma::AudioQueueBuffer* buffer);
  [[nodiscard]] piattaforma::OSStatus Avvia(piattaforma::AudioQueueRef queue);
  [[nodiscard]] piattaforma::OSStatus Ferma(piattaforma::AudioQueueRef queue);
  [[nodiscard]] piattaforma::OSStatus Elimina(piattaforma::AudioQueueRef queue);

  int Create() const;
  int Eliminate() const;
  // Buffers enqueued over all queues; for tests.
  int BufferAccodati() const;

 private:
  struct Blocco {
    piattaforma::AudioQueueBuffer intestazione;
    std::vector<std::uint8_t> dati;
  };
  struct Coda {
    piattaforma::AudioStreamBasicDescription formato;
    std::vector<std::unique_ptr<Blocco>> blocchi;
    bool inCorso = false;
  };
  mutable std::mutex mutex_;
  std::map<piattaforma::AudioQueueRef, Coda> code_;
  piattaforma::AudioQueueRef prossima_ = 1;
  int create_ = 0, eliminate_ = 0, accodati_ = 0;
};

}  // namespace simmac

#endif  // SIMMAC_AUDIO_CODE_USCITA_H_
