// Time as the engine and the journal store see it: a monotonic clock in
// nanoseconds (the unblock time and its window), the read-back pause, and
// the wall clock (the journal's informational timestamp). Tests replace the
// whole thing with OrologioFinto, so no test sleeps.
#ifndef ZITTOFONO_OROLOGIO_H_
#define ZITTOFONO_OROLOGIO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zittofono {

class Orologio {
 public:
  Orologio() = default;
  Orologio(const Orologio&) = delete;
  Orologio& operator=(const Orologio&) = delete;
  virtual ~Orologio() = default;

  // Monotonic uptime in nanoseconds; never goes back.
  virtual std::uint64_t monotonoNs() = 0;
  // Waits `microsecondi` (a timed wait, never a busy loop).
  virtual void pausa(std::uint32_t microsecondi) = 0;
  // Wall-clock seconds since 1970-01-01 UTC.
  virtual std::int64_t secondiUnix() = 0;
};

// The process's real clock (steady clock, sleeping pause, system time).
// Lives for the whole process; thread-safe.
Orologio& orologioDiSistema();

// "YYYY-MM-DDTHH:MM:SSZ" for a wall-clock time in UTC.
std::string isoUTC(std::int64_t secondiUnix);

// A clock a test moves by hand. pausa() does not wait: it advances the
// monotonic time by the pause and records it.
class OrologioFinto final : public Orologio {
 public:
  std::uint64_t ns = 1'000'000'000;     // current monotonic time
  std::int64_t secondiUnixFinti = 1'765'540'800;  // 2025-12-12T12:00:00Z
  std::vector<std::uint32_t> pause;     // every pause asked for, in order

  std::uint64_t monotonoNs() override { return ns; }
  void pausa(std::uint32_t microsecondi) override {
    pause.push_back(microsecondi);
    ns += static_cast<std::uint64_t>(microsecondi) * 1000u;
  }
  std::int64_t secondiUnix() override { return secondiUnixFinti; }
  void avanza(double secondi) { ns += static_cast<std::uint64_t>(secondi * 1e9); }
};

}  // namespace zittofono

#endif  // ZITTOFONO_OROLOGIO_H_
