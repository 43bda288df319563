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
  void AttendiFino(std::int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                   std::condition_variable& cv, const std::function<bool()>& stop) override {
    std::chrono::steady_clock::time_point when{std::chrono::nanoseconds(deadlineNs)};
    cv.wait_until(lock, when, stop);
  }
};

}  // namespace

std::shared_ptr<OrologioCicli> OrologioCicliMonotono() {
  static const std::shared_ptr<OrologioCicli> clock = std::make_shared<OrologioCicliDiSistema>();
  return clock;
}

std::int64_t ScadenzaCiclo(std::int64_t startNs, double rate, std::uint32_t frames,
                           std::uint64_t cycle) {
  long double filled = static_cast<long double>(cycle + 1) * frames;
  return startNs + static_cast<std::int64_t>(std::llroundl(filled * 1e9L / rate));
}

}  // namespace simmac
