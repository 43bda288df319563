/*
 * Runs the WAV bench's consumer loop: it copies up to kFramePerBlocco frames at a time from the
 * ring into a scratch buffer and appends them to the accumulator, pausing on the injected clock
 * when the ring holds less than a block, and ending only when LeggiFinoAlloStop returns no value.
 */
#include "uscita/wav_consumer.h"

#include <memory>
#include <optional>
#include <new>

#include "base/diagnostica.h"
#include "base/sistema.h"

namespace captorio {

void WavConsumerMain(WavConsumerArgs& args) {
  RingBuffer& ring = *args.ring;
  WavAccumulator& acc = *args.accumulator;
  // Holds one block of interleaved samples, so its size is frames times channels: for example 2
  // channels give 2 × kFramePerBlocco floats.
  std::unique_ptr<float[]> scratch(new (std::nothrow) float[kFramePerBlocco * ring.channels]);
  if (!scratch) {
    LogError("WavConsumerMain: malloc dello scratch fallita, nessun frame accumulato");
    return;
  }
  bool memoriaDetta = false;
  bool limiteDetto = false;
  for (;;) {
    std::uint64_t available = 0;
    const std::optional<std::uint64_t> letto =
        LeggiFinoAlloStop(ring, scratch.get(), kFramePerBlocco, args.stopRequested, &available);
    // No value is the end of the loop; zero frames only means the ring is empty for now.
    if (!letto) break;
    const std::uint64_t n = *letto;
    if (n == 0) {
      Dormi(*args.orologio, kPausaConsumatoreWav);
      continue;
    }
    switch (AccumulaFrame(acc, scratch.get(), n)) {
      case EsitoAggiunta::kAggiunti:
        break;
      case EsitoAggiunta::kMemoriaFinita:
        // Each flag makes its message appear once per run, however many chunks are then dropped.
        if (!memoriaDetta) {
          LogError("WavConsumerMain: realloc fallita a %zu frame — tengo il buffer pieno e "
                   "SCARTO la coda (dichiarato, non muto)",
                   static_cast<std::size_t>(acc.frameCount));
          memoriaDetta = true;
        }
        continue;  // repeat at once: later chunks try to grow again
      case EsitoAggiunta::kLimiteWav:
        if (!limiteDetto) {
          LogError("WavConsumerMain: il .wav non può descrivere più di %zu frame (campi di "
                   "dimensione a 32 bit) — SCARTO la coda (dichiarato, non muto)",
                   static_cast<std::size_t>(acc.frameCount));
          limiteDetto = true;
        }
        continue;
    }
    // The pause happens only when the ring held less than a full block; otherwise the next read
    // follows at once to catch up.
    if (available < kFramePerBlocco) Dormi(*args.orologio, kPausaConsumatoreWav);
  }
}

}  // namespace captorio
