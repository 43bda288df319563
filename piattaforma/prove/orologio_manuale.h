// A clock that only moves when a test (or a sleep, or a slow simulated read)
// moves it, so deadlines and pauses are checked without waiting. Every sleep
// is recorded, in order.
#ifndef PIATTAFORMA_PROVE_OROLOGIO_MANUALE_H_
#define PIATTAFORMA_PROVE_OROLOGIO_MANUALE_H_

#include <cmath>
#include <cstdint>
#include <vector>

#include "piattaforma/orologio.h"

namespace piattaforma {

class OrologioManuale final : public Orologio {
 public:
  explicit OrologioManuale(double inizioSecondi = 1000.0)
      : ns_(static_cast<std::int64_t>(std::llround(inizioSecondi * 1e9))), inizio_(ns_) {}

  std::int64_t AdessoNs() override { return ns_; }
  void DormiNs(std::int64_t ns) override {
    dormite.push_back(ns);
    AvanzaNs(ns);
  }
  std::int64_t SecondiUnix() override { return secondiUnix; }

  void AvanzaNs(std::int64_t ns) {
    if (ns > 0) ns_ += ns;
  }
  void Avanza(double secondi) {
    if (secondi > 0) AvanzaNs(static_cast<std::int64_t>(std::llround(secondi * 1e9)));
  }
  void ImpostaNs(std::int64_t ns) { ns_ = ns; }
  // Seconds the clock has moved since it was made.
  double Dormito() const { return static_cast<double>(ns_ - inizio_) / 1e9; }

  std::vector<std::int64_t> dormite;          // every sleep asked for, in order
  std::int64_t secondiUnix = 1'765'540'800;   // 2025-12-12T12:00:00Z

 private:
  std::int64_t ns_;
  std::int64_t inizio_;
};

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_OROLOGIO_MANUALE_H_
