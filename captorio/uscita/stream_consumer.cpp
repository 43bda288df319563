/*
 * Runs the stream consumer thread: it reads blocks of up to kFramePerBlocco frames from the ring,
 * converts them when the output channel count differs, and writes them to args.fd. It reports back
 * only through the atomic flags in args.
 */
#include "uscita/stream_consumer.h"

#include <memory>
#include <optional>
#include <new>

#include "base/sistema.h"
#include "uscita/formato_stream.h"

namespace captorio {

void StreamConsumerMain(StreamConsumerArgs& args) {
  RingBuffer& ring = *args.ring;
  std::unique_ptr<float[]> letti(new (std::nothrow) float[kFramePerBlocco * args.tapChannels]);
  std::unique_ptr<float[]> convertiti(new (std::nothrow) float[kFramePerBlocco * args.outChannels]);
  // Without its buffers the thread sets the same flag as a write error, then finished.
  if (!letti || !convertiti) {
    args.stdoutClosed.store(1, std::memory_order_release);
    args.finished.store(1, std::memory_order_release);
    return;
  }
  const bool stessiCanali = args.outChannels == args.tapChannels;
  for (;;) {
    std::uint64_t available = 0;
    // The ring space is released before the write, so a slow reader costs
    // the producer as little room as possible.
    const std::optional<std::uint64_t> letto =
        LeggiFinoAlloStop(ring, letti.get(), kFramePerBlocco, args.stopRequested, &available);
    // An empty result ends the loop; zero frames means nothing is ready yet, so the thread pauses
    // on its clock.
    if (!letto) break;
    const std::uint64_t n = *letto;
    if (n == 0) {
      Dormi(*args.orologio, kPausaConsumatoreStream);
      continue;
    }
    const float* uscita = letti.get();
    if (!stessiCanali) {
      ConvertiCanali(letti.get(), args.tapChannels, convertiti.get(), args.outChannels, n);
      uscita = convertiti.get();
    }
    const int esito = ScriviDevurStdoutNonBloccante(uscita, n * args.outChannels * sizeof(float),
                                                   &args.stopRequested, args.fd);
    if (esito == 1) break;
    if (esito == -1) {
      args.stdoutClosed.store(1, std::memory_order_release);
      break;
    }
    // A pause follows only when the read reported less than a full block available, so a backlog
    // is written without waiting.
    if (available < kFramePerBlocco) Dormi(*args.orologio, kPausaConsumatoreStream);
  }
  args.finished.store(1, std::memory_order_release);
}

}  // namespace captorio
