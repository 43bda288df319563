// The monotonic clock and sleeping, as the accessibility programs see them:
// seconds as doubles since an arbitrary origin (on a Mac, the system uptime).
// The system clock really sleeps; the manual clock, for unit tests, only
// moves when the test (or a sleep, or the in-memory Mac's slow reads) moves
// it, so deadlines can be tested without waiting.
//
// Thread safety: the system clock may be used from any thread; a manual
// clock from one thread at a time.
#ifndef SIMMAC_AX_OROLOGIO_H_
#define SIMMAC_AX_OROLOGIO_H_

namespace simmac {

class OrologioAx {
 public:
  OrologioAx() = default;
  OrologioAx(const OrologioAx&) = delete;
  OrologioAx& operator=(const OrologioAx&) = delete;
  virtual ~OrologioAx() = default;

  virtual double Adesso() = 0;              // seconds, monotonic
  virtual void Dormi(double secondi) = 0;   // negative or zero: returns at once
};

// The machine's monotonic clock. Lives until the process ends.
OrologioAx& OrologioDiSistema();

class OrologioManuale final : public OrologioAx {
 public:
  explicit OrologioManuale(double inizio = 1000.0) : adesso_(inizio) {}
  double Adesso() override { return adesso_; }
  void Dormi(double secondi) override { Avanza(secondi); }
  void Avanza(double secondi) {
    if (secondi > 0) adesso_ += secondi;
  }
  double Dormito() const { return adesso_ - inizio_; }

 private:
  double adesso_;
  double inizio_ = adesso_;
};

}  // namespace simmac

#endif  // SIMMAC_AX_OROLOGIO_H_
