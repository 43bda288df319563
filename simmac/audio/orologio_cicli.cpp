/*
 * Supplies the cycle clock: one shared steady-clock instance for the whole process, and cycle
 * deadlines computed from a fixed start time.
 */
#include "simmac/orologio_cicli.h"

#include <chrono>
#include <cmath>

namespace simmac {

namespace {

class OrologioCicliDiSistema final : public OrologioCicli {
 public:
  std::int64_t AdessoNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void AttendiFino(std::int64_t scadenzaNs, std::unique_lock<std::mutex>& lock,
                   std::condition_variable& cv, const std::function<bool()>& ferma) override {
    // Reads scadenzaNs as nanoseconds since the steady_clock epoch, the same scale AdessoNs
    // returns. The predicate form re-checks ferma after spurious wakeups.
    std::chrono::steady_clock::time_point quando{std::chrono::nanoseconds(scadenzaNs)};
    cv.wait_until(lock, quando, ferma);
  }
};

}  // namespace

std::shared_ptr<OrologioCicli> OrologioCicliMonotono() {
  static const std::shared_ptr<OrologioCicli> orologio = std::make_shared<OrologioCicliDiSistema>();
  return orologio;
}

std::int64_t ScadenzaCiclo(std::int64_t inizioNs, double frequenza, std::uint32_t frames,
                           std::uint64_t ciclo) {
  // Cycle k ends after (k + 1) * frames samples. Example: at 48000 Hz with 512 frames, cycle 0
  // ends 10,666,667 ns after the start. Each deadline is computed from the start, so rounding
  // never accumulates.
  long double riempiti = static_cast<long double>(ciclo + 1) * frames;
  return inizioNs + static_cast<std::int64_t>(std::llroundl(riempiti * 1e9L / frequenza));
}

}  // namespace simmac
