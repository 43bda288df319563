#include "simmac/orologio_cicli.h"

#include <gtest/gtest.h>

#include <cmath>

namespace simmac {
namespace {

TEST(ScadenzaCiclo, DeadlinesComeFromTheStartWithoutDrift) {
  struct Caso {
    double frequenza;
    std::uint32_t frames;
  };
  // Rates whose buffer period is not a whole number of nanoseconds.
  for (const Caso c : {Caso{44100, 512}, Caso{48000, 512}, Caso{96000, 441}, Caso{22050, 1}}) {
    const std::int64_t inizio = 1'000'000'007;
    for (std::uint64_t k : {0ull, 1ull, 999ull, 1'000'000ull, 100'000'000ull}) {
      long double esatto = static_cast<long double>(k + 1) * c.frames * 1e9L / c.frequenza;
      std::int64_t d = ScadenzaCiclo(inizio, c.frequenza, c.frames, k);
      EXPECT_LE(std::fabs(static_cast<long double>(d - inizio) - esatto), 0.5L)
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
  auto orologio = OrologioCicliMonotono();
  std::int64_t a = orologio->AdessoNs();
  std::int64_t b = orologio->AdessoNs();
  EXPECT_LE(a, b);
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  // A deadline already passed returns at once.
  orologio->AttendiFino(a - 1, lock, cv, [] { return false; });
  EXPECT_TRUE(lock.owns_lock());
}

}  // namespace
}  // namespace simmac
