// The process-level platform captorio leans on besides audio: sleeping, the
// parent's process id, starting threads and putting a descriptor into
// non-blocking mode. The real one calls the operating system; tests inject a
// fake so that no control loop really sleeps.
//
// Thread safety: the real implementation may be used from any thread.
#ifndef CAPTORIO_SISTEMA_H_
#define CAPTORIO_SISTEMA_H_

#include <chrono>
#include <functional>
#include <memory>

namespace captorio {

// A started thread. Destroying a Filo neither joins nor detaches it: the
// owner must call exactly one of the two.
class Filo {
 public:
  Filo() = default;
  Filo(const Filo&) = delete;
  Filo& operator=(const Filo&) = delete;
  virtual ~Filo() = default;
  virtual void Join() = 0;
  virtual void Detach() = 0;
};

class Sistema {
 public:
  Sistema() = default;
  Sistema(const Sistema&) = delete;
  Sistema& operator=(const Sistema&) = delete;
  virtual ~Sistema() = default;

  virtual void Dormi(std::chrono::milliseconds durata) = 0;
  virtual long IdPadre() = 0;
  // nullptr when the thread could not be started.
  virtual std::unique_ptr<Filo> AvviaFilo(std::function<void()> corpo) = 0;
  // Adds O_NONBLOCK to the descriptor's status flags; 0 or the errno.
  virtual int ImpostaNonBloccante(int fd) = 0;
};

// The operating system.
Sistema& SistemaReale();

}  // namespace captorio

#endif  // CAPTORIO_SISTEMA_H_
