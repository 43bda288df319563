// The clock the shared simulated Mac paces its IO threads by. Tests replace
// it with one that jumps to each deadline, so pacing is checked without
// waiting.
#ifndef SIMMAC_OROLOGIO_CICLI_H_
#define SIMMAC_OROLOGIO_CICLI_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace simmac {

class OrologioCicli {
 public:
  virtual ~OrologioCicli() = default;
  // Monotonic time in nanoseconds.
  virtual std::int64_t AdessoNs() = 0;
  // Waits, with `lock` held on entry and on return, until AdessoNs() reaches
  // `scadenzaNs` or `ferma()` turns true (checked whenever `cv` is notified).
  virtual void AttendiFino(std::int64_t scadenzaNs, std::unique_lock<std::mutex>& lock,
                           std::condition_variable& cv, const std::function<bool()>& ferma) = 0;
};

// The machine's monotonic clock.
std::shared_ptr<OrologioCicli> OrologioCicliMonotono();

// When cycle k (from 0) of an IO thread is due: the moment its buffer of
// `frames` frames has been filled at `frequenza`, counted from `inizioNs`. Each
// deadline is computed from the start, never from the previous one, so
// rounding does not accumulate.
std::int64_t ScadenzaCiclo(std::int64_t inizioNs, double frequenza, std::uint32_t frames,
                           std::uint64_t ciclo);

}  // namespace simmac

#endif  // SIMMAC_OROLOGIO_CICLI_H_
