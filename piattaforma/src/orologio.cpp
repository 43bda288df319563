/*
 * Puts the system clock behind the Orologio interface through one process-wide instance:
 * steady_clock nanoseconds, whose epoch is arbitrary so only differences between readings mean
 * anything, sleeps, and Unix seconds from system_clock.
 */
#include "piattaforma/orologio.h"

#include <chrono>
#include <thread>

namespace piattaforma {
namespace {

class OrologioReale final : public Orologio {
 public:
  std::int64_t AdessoNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void DormiNs(std::int64_t ns) override {
    // A zero or negative duration returns at once without calling sleep_for.
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
  std::int64_t SecondiUnix() override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Orologio& OrologioDiSistema() {
  static OrologioReale orologio;
  return orologio;
}

}  // namespace piattaforma
