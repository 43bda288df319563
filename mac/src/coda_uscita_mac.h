// The output audio queues of this process (the silence primer's), over
// AudioToolbox. Keeps, for each queue, the context its callback trampoline
// needs, and accepts only queues it created.
//
// Thread safety: every method may be called from any thread, also from a
// queue's own callback (no lock is held while AudioToolbox runs).
#ifndef MAC_SRC_CODA_USCITA_MAC_H_
#define MAC_SRC_CODA_USCITA_MAC_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "piattaforma/audio.h"

namespace mac {

class CodeUscita {
 public:
  CodeUscita() = default;
  CodeUscita(const CodeUscita&) = delete;
  CodeUscita& operator=(const CodeUscita&) = delete;

  // The Audio interface's queue calls, with AudioToolbox's statuses; an
  // unknown queue (or a null buffer or out pointer) gives kAudio_ParamError.
  [[nodiscard]] piattaforma::OSStatus Nuova(const piattaforma::AudioStreamBasicDescription& formato,
                                            piattaforma::AudioQueueOutputCallback callback,
                                            void* userData,
                                            piattaforma::AudioQueueRef* coda) noexcept;
  [[nodiscard]] piattaforma::OSStatus AllocaBuffer(piattaforma::AudioQueueRef coda,
                                                   std::uint32_t byte,
                                                   piattaforma::AudioQueueBuffer** buffer) noexcept;
  [[nodiscard]] piattaforma::OSStatus Accoda(piattaforma::AudioQueueRef coda,
                                             piattaforma::AudioQueueBuffer* buffer) noexcept;
  [[nodiscard]] piattaforma::OSStatus Avvia(piattaforma::AudioQueueRef coda) noexcept;
  [[nodiscard]] piattaforma::OSStatus Ferma(piattaforma::AudioQueueRef coda,
                                            bool subito) noexcept;
  [[nodiscard]] piattaforma::OSStatus Elimina(piattaforma::AudioQueueRef coda,
                                              bool subito) noexcept;

  // What a queue's callback trampoline needs: our callback and its data.
  struct Contesto {
    piattaforma::AudioQueueOutputCallback callback = nullptr;
    void* userData = nullptr;
  };

 private:
  [[nodiscard]] bool Conosciuta(piattaforma::AudioQueueRef coda);

  std::mutex mutex_;
  std::map<piattaforma::AudioQueueRef, std::unique_ptr<Contesto>> code_;
};

}  // namespace mac

#endif  // MAC_SRC_CODA_USCITA_MAC_H_
