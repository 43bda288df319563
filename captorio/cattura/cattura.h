// One capture of a command: the process tap, the ring and the aggregate
// device with the callback running on it. They are acquired in that order
// and released in the reverse order (aggregate, ring, tap) on every path:
// whatever was acquired when the object goes away is released then, so an
// early return after a failure leaves nothing behind.
//
// The stream and the bench stop their consumer thread between the aggregate
// and the ring: they call FermaAggregate, stop the consumer, then Chiudi.
// The stream may have to leave a consumer that did not stop; AbbandonaRing
// then keeps the ring allocated for it.
//
// Main thread only. The state itself lives in the Ambiente's StatoCattura;
// this object only knows what it acquired there.
#ifndef CAPTORIO_CATTURA_CATTURA_H_
#define CAPTORIO_CATTURA_CATTURA_H_

#include "cattura/ambiente.h"

namespace captorio {

// What a step of the capture came to: done, or which part failed. The
// commands tell the parent by their exit code (modalita/codice_esito.h).
enum class [[nodiscard]] EsitoCattura {
  kFatto,
  kTapNonDisponibile,    // the tap could not be created or its format read
  kFormatoNonAccettato,  // the tap does not deliver 32-bit float PCM
  kRisorseMancanti,      // the ring's memory, or the aggregate and its IO
};

// Ring lengths: four seconds for the stream and the bench, so a reader held
// up for less loses nothing; one for the probe, which keeps nothing.
inline constexpr double kSecondiRing = 4;
inline constexpr double kSecondiRingProbe = 1;

class Cattura {
 public:
  explicit Cattura(Ambiente& a) : a_(a) {}
  ~Cattura() { Chiudi(); }
  Cattura(const Cattura&) = delete;
  Cattura& operator=(const Cattura&) = delete;

  // Creates the tap, reads its format, then sets up a ring of `secondiRing`
  // seconds of the tap's audio and the callback context.
  EsitoCattura ApriTapERing(double secondiRing);
  // Builds the aggregate on the default output and starts the callback on
  // it: done, or kRisorseMancanti with nothing of the aggregate left behind.
  EsitoCattura AvviaAggregate();
  // The same in two steps, for a caller that needs the aggregate's rate
  // before the callback runs: the aggregate, then its IO.
  EsitoCattura CostruisciAggregate();
  EsitoCattura AvviaIO();
  // Dismantles the aggregate now; once it returns the callback no longer
  // runs.
  void FermaAggregate();
  // The ring is not freed: a thread that did not stop may still read it.
  void AbbandonaRing();
  // Releases what is still held: aggregate, ring, tap. Safe to repeat.
  void Chiudi();

 private:
  Ambiente& a_;
  bool tap_ = false;
  bool ring_ = false;
  bool aggregate_ = false;
  bool ringAbbandonato_ = false;
};

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_CATTURA_H_
