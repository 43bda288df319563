// Time as every program sees it: a monotonic clock (on a Mac, the system
// uptime), sleeping, and the wall clock. Loops and deadlines take an
// Orologio so that tests can step a manual one (see prove/orologio_manuale.h)
// and no unit test sleeps.
//
// Thread safety: the system clock may be used from any thread; a manual
// clock from one thread at a time.
#ifndef PIATTAFORMA_OROLOGIO_H_
#define PIATTAFORMA_OROLOGIO_H_

#include <cmath>
#include <cstdint>

namespace piattaforma {

class Orologio {
 public:
  Orologio() = default;
  Orologio(const Orologio&) = delete;
  Orologio& operator=(const Orologio&) = delete;
  virtual ~Orologio() = default;

  // Monotonic nanoseconds since an arbitrary origin; never goes back.
  virtual std::int64_t AdessoNs() = 0;
  // Waits `ns` nanoseconds (a timed wait, never a busy loop); zero or
  // negative returns at once.
  virtual void DormiNs(std::int64_t ns) = 0;
  // Wall-clock seconds since 1970-01-01 UTC.
  virtual std::int64_t SecondiUnix() = 0;

  // The same monotonic time and sleep in seconds.
  double Adesso() { return static_cast<double>(AdessoNs()) / 1e9; }
  void Dormi(double secondi) {
    if (secondi > 0) DormiNs(static_cast<std::int64_t>(std::llround(secondi * 1e9)));
  }
};

// The machine's clock. Lives until the process ends.
Orologio& OrologioDiSistema();

}  // namespace piattaforma

#endif  // PIATTAFORMA_OROLOGIO_H_
