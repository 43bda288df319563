// The capture's use of the audio platform: a private, unmuted, global stereo
// process tap over all processes; a private aggregate device anchored on the
// default output device that carries the tap; the capture callback
// registered and started on it; and the rebuild of the aggregate when the
// default output changes (the tap lives on).
//
// Building order: tap, (ring), aggregate, IO proc, start. Dismantling walks
// back from whatever was reached. A partly built aggregate is always removed
// before CostruisciAggregateEAvvia reports failure.
//
// The rate the frames come at is the aggregate's: it follows the clock
// device (the output the aggregate is built on), whatever the tap reports.
//
// Threads: main thread only, except the listeners, which the platform runs
// on its own thread and which only set gDeviceCambiato or
// gFrequenzaCambiata.
#ifndef CAPTORIO_CATTURA_TAP_AGGREGATE_H_
#define CAPTORIO_CATTURA_TAP_AGGREGATE_H_

#include "cattura/ambiente.h"
#include "piattaforma/audio.h"
#include "base/codici_uscita.h"

namespace captorio {

// 32-bit float linear PCM with at least one channel and a usable rate.
[[nodiscard]] bool FormatoAccettato(const piattaforma::AudioStreamBasicDescription& formato);

// Creates the tap and reads its format into gFormato: 0, 11 (creation or
// read failed) or 12 (not 32-bit float PCM). gTapID stays set whenever the
// tap was created, also on failure; the caller destroys it.
[[nodiscard]] int CreaTapELeggiFormato(Ambiente& a);
// Destroys the tap if there is one; safe to repeat.
void DistruggiTap(Ambiente& a);

// Builds the aggregate on the default output and reads the rate it delivers
// frames at into gFrequenzaConsegna (saying so when the tap states another;
// the tap's when the aggregate's cannot be read): 0, or 13 with no
// aggregate. The callback does not run yet.
[[nodiscard]] int CostruisciAggregate(Ambiente& a);
// Registers CaptorioIOProc with gCtx on the built aggregate and starts it: 0,
// or 13 with neither IO proc nor aggregate left behind. When the aggregate
// lists the output device's input streams (a headset's microphone) before
// the tap's, the callback reads past them and they are switched off for our
// IO proc, so no microphone opens.
[[nodiscard]] int AvviaIOAggregate(Ambiente& a);
// Both of the above.
[[nodiscard]] int CostruisciAggregateEAvvia(Ambiente& a);
// Stops and removes IO proc and aggregate, whatever exists; safe to repeat.
// Once it returns the callback no longer runs.
void SmontaAggregate(Ambiente& a);

// After a device change: true when the tap's rate and channel count are
// still those announced; follows a change of interleaving.
[[nodiscard]] bool FormatoTapAncoraQuello(Ambiente& a);

// Registers the listener that sets gDeviceCambiato when the default output
// changes; a failure is logged and tolerated.
void RegistraListenerDefaultOutput(Ambiente& a);

// Registers the listeners that set gFrequenzaCambiata when the nominal rate
// of the clock device or of the aggregate changes; a failure is logged and
// tolerated.
void RegistraListenerFrequenza(Ambiente& a);

// After a rate change was signalled: 0 while the aggregate still delivers
// the announced rate, else 14 (also when its rate cannot be read).
[[nodiscard]] int VerificaFrequenza(Ambiente& a);

// Dismantles the aggregate and rebuilds it on the new default output: 0, or
// 14 when the tap's format changed, the new aggregate delivers another rate
// than announced (its callback never runs then) or the rebuild failed.
[[nodiscard]] int RicostruisciAggregate(Ambiente& a);

// Allocates the ring for `secondi` of the tap's audio and fills gCtx. False
// (after logging) when the ring cannot be allocated.
[[nodiscard]] bool ImpostaRing(Ambiente& a, double secondi);

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_TAP_AGGREGATE_H_
