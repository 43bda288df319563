/*
 * Supplies the process's real clock behind the Orologio interface and formats wall-clock seconds
 * as UTC text. A single function-local instance serves every caller. It reads steady_clock for
 * monotonic time, sleeps the thread for a pause, and reads system_clock for Unix seconds.
 */
#include "orologio.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zittofono {
namespace {

class OrologioDiSistema final : public Orologio {
 public:
  std::uint64_t monotonoNs() override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void pausa(std::uint32_t microsecondi) override {
    std::this_thread::sleep_for(std::chrono::microseconds(microsecondi));
  }
  std::int64_t secondiUnix() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Orologio& orologioDiSistema() {
  // A function-local static is built once, on the first call, with thread-safe initialization, and
  // lives until the process exits.
  static OrologioDiSistema orologio;
  return orologio;
}

std::string isoUTC(std::int64_t secondiUnix) {
  const std::time_t t = static_cast<std::time_t>(secondiUnix);
  std::tm tm{};
  // When gmtime_r cannot convert the value, the Unix epoch in the same format is returned.
  if (gmtime_r(&t, &tm) == nullptr) return "1970-01-01T00:00:00Z";
  char testo[32];
  // For a four-digit year the text has 20 characters, which fit the 32-byte buffer with the
  // terminator; strftime's count leaves out the terminator.
  const std::size_t n = std::strftime(testo, sizeof testo, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(testo, n);
}

}  // namespace zittofono
