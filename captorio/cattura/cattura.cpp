#include "cattura/cattura.h"

#include "cattura/ring_buffer.h"
#include "cattura/tap_aggregate.h"
#include "base/codici_uscita.h"

namespace captorio {

int Cattura::ApriTapERing(double secondiRing) {
  // A tap that was created stays set also when its format is refused.
  tap_ = true;
  const int codiceTap = CreaTapELeggiFormato(a_);
  if (codiceTap != kUscitaOk) return codiceTap;
  if (!ImpostaRing(a_, secondiRing)) return kUscitaRisorse;
  ring_ = true;
  return kUscitaOk;
}

int Cattura::AvviaAggregate() {
  const int codice = CostruisciAggregateEAvvia(a_);
  aggregate_ = codice == kUscitaOk;
  return codice;
}

int Cattura::CostruisciAggregate() {
  const int codice = captorio::CostruisciAggregate(a_);
  aggregate_ = codice == kUscitaOk;
  return codice;
}

int Cattura::AvviaIO() {
  const int codice = AvviaIOAggregate(a_);
  // A start that failed took the aggregate with it.
  if (codice != kUscitaOk) aggregate_ = false;
  return codice;
}

void Cattura::FermaAggregate() {
  if (!aggregate_) return;
  SmontaAggregate(a_);
  aggregate_ = false;
}

void Cattura::AbbandonaRing() { ringAbbandonato_ = true; }

void Cattura::Chiudi() {
  FermaAggregate();
  if (ring_ && !ringAbbandonato_) RingBufferFree(a_.stato.gRing);
  ring_ = false;
  if (tap_) DistruggiTap(a_);
  tap_ = false;
}

}  // namespace captorio
