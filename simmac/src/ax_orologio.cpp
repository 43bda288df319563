/*
 * A real clock for the accessibility simulation. Adesso reports steady-clock time in seconds as a
 * double, and Dormi sleeps only for positive durations. OrologioDiSistema hands every caller the
 * same instance, built on first use.
 */
#include "simmac/ax_orologio.h"

#include <chrono>
#include <thread>

namespace simmac {

namespace {

class OrologioSistema final : public OrologioAx {
 public:
  double Adesso() override {
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(t).count();
  }
  void Dormi(double secondi) override {
    if (secondi > 0) std::this_thread::sleep_for(std::chrono::duration<double>(secondi));
  }
};

}  // namespace

OrologioAx& OrologioDiSistema() {
  static OrologioSistema orologio;
  return orologio;
}

}  // namespace simmac
