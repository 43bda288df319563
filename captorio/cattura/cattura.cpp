#include "cattura/cattura.h"

#include "cattura/ring_buffer.h"
#include "cattura/tap_aggregate.h"
#include "base/codici_uscita.h"

namespace captorio {
namespace {

// The steps below speak the codes the commands exit with; this object
// speaks of what failed.
EsitoCattura EsitoDi(int codice) {
  switch (codice) {
    case kUscitaOk:
      return EsitoCattura::kFatto;
    case kUscitaTap:
      return EsitoCattura::kTapNonDisponibile;
    case kUscitaFormato:
      return EsitoCattura::kFormatoNonAccettato;
    default:
      return EsitoCattura::kRisorseMancanti;
  }
}

}  // namespace

EsitoCattura Cattura::ApriTapERing(double secondiRing) {
  // A tap that was created stays set also when its format is refused.
  tap_ = true;
  const EsitoCattura tap = EsitoDi(CreaTapELeggiFormato(a_));
  if (tap != EsitoCattura::kFatto) return tap;
  if (!ImpostaRing(a_, secondiRing)) return EsitoCattura::kRisorseMancanti;
  ring_ = true;
  return EsitoCattura::kFatto;
}

EsitoCattura Cattura::AvviaAggregate() {
  const EsitoCattura esito = EsitoDi(CostruisciAggregateEAvvia(a_));
  aggregate_ = esito == EsitoCattura::kFatto;
  return esito;
}

EsitoCattura Cattura::CostruisciAggregate() {
  const EsitoCattura esito = EsitoDi(captorio::CostruisciAggregate(a_));
  aggregate_ = esito == EsitoCattura::kFatto;
  return esito;
}

EsitoCattura Cattura::AvviaIO() {
  const EsitoCattura esito = EsitoDi(AvviaIOAggregate(a_));
  // A start that failed took the aggregate with it.
  if (esito != EsitoCattura::kFatto) aggregate_ = false;
  return esito;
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
