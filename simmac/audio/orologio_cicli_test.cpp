#include "simmac/orologio_cicli.h"

#include <gtest/gtest.h>

#include <cmath>

namespace simmac {
namespace {

TEST(ScadenzaCiclo, DeadlinesComeFromTheStartWithoutDrift) {
  struct Case {
    double frequenza;
    std::uint32_t frames;
  };
  // Rates whose buffer period is not a whole number of nanoseconds.
  for (const Case c : {Case{44100, 512}, Case{48000, 512}, Case{96000, 441}, Case{22050, 1}}) {
    const std::int64_t start = 1'000'000'007;
    for (std::uint64_t k : {0ull, 1ull, 999ull, 1'000'000ull, 100'000'000ull}) {
      long double exact = static_cast<long double>(k + 1) * c.frames * 1e9L / c.frequenza;
      std::int64_t d = ScadenzaCiclo(start, c.frequenza, c.frames, k);
      EXPECT_LE(std::fabs(static_cast<long double>(d - start) - exact), 0.5L)
          << c.frequenza << " Hz, cycle " << k;
    }
  }
  // Twelve hours at 44.1 kHz: summing rounded periods would be off by
  // milliseconds; from the start the error stays under a nanosecond.
  std::uint64_t k = 12ull * 3600 * 44100 / 512;
  EXPECT_EQ(ScadenzaCiclo(0, 44100, 512, k),
            std::llroundl(static_cast<long double>(k + 1) * 512 * 1e9L / 44100));
}

TEST(OrologioCicliMonotono, IsMonotonic) {
  auto clock = OrologioCicliMonotono();
  std::int64_t a = clock->AdessoNs();
  std::int64_t b = clock->AdessoNs();
  EXPECT_LE(a, b);
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  // A deadline already passed returns at once.
  clock->AttendiFino(a - 1, lock, cv, [] { return false; });
  EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
}  // namespace simmac
