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
  explicit OrologioCicliFinto(std::int64_t start = 5'000'000'000) : now_(start) {}
  std::int64_t AdessoNs() override { return now_.load(); }
  void AttendiFino(std::int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                   std::condition_variable&, const std::function<bool()>& stop) override {
    if (stop()) return;
    std::int64_t now = now_.load();
    while (now < deadlineNs && !now_.compare_exchange_weak(now, deadlineNs)) {
    }
    // Let other threads at the lock between cycles.
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace simmac

#endif  // SIMMAC_PROVE_OROLOGIO_CICLI_FINTO_H_
