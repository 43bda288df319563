// A clock for tests: waiting jumps straight to the deadline, so an IO thread
// runs its cycles as fast as it can while its timestamps stay exact.
#ifndef SIMMAC_PROVE_OROLOGIO_CICLI_FINTO_H_
#define SIMMAC_PROVE_OROLOGIO_CICLI_FINTO_H_

#include <atomic>
#include <thread>

#include "simmac/orologio_cicli.h"

namespace simmac {

class OrologioCicliFinto final : public OrologioCicli {
 public:
  explicit OrologioCicliFinto(std::int64_t inizio = 5'000'000'000) : adesso_(inizio) {}
  std::int64_t AdessoNs() override { return adesso_.load(); }
  void AttendiFino(std::int64_t scadenzaNs, std::unique_lock<std::mutex>& lock,
                   std::condition_variable&, const std::function<bool()>& ferma) override {
    if (ferma()) return;
    std::int64_t adesso = adesso_.load();
    while (adesso < scadenzaNs && !adesso_.compare_exchange_weak(adesso, scadenzaNs)) {
    }
    // Let other threads at the lock between cycles.
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }

 private:
  std::atomic<std::int64_t> adesso_;
};

}  // namespace simmac

#endif  // SIMMAC_PROVE_OROLOGIO_CICLI_FINTO_H_
