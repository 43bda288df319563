#include "modalita/modalita_stream.h"

#include <cstring>
#include <memory>

#include "cattura/cattura.h"
#include "modalita/codice_esito.h"
#include "cattura/primer.h"
#include "cattura/tap_aggregate.h"
#include "comune/padre.h"
#include "base/codici_uscita.h"
#include "base/diagnostica.h"
#include "uscita/formato_stream.h"
#include "uscita/stdout_non_bloccante.h"
#include "uscita/stream_consumer.h"

namespace captorio {
namespace {

// The five-second health report: a device clock that does not run, a tap
// that delivers nothing but exact zeros, frames lost to a full ring.
class RapportoSalute {
 public:
  void Scrivi(const StatoCattura& s) {
    const std::uint64_t callback = s.gCtx.callbackCount.load(std::memory_order_relaxed);
    const std::uint64_t conSuono = s.gCtx.callbackConSuono.load(std::memory_order_relaxed);
    if (callback == callbackAlReport_) {
      LogInfo("ATTENZIONE: IOProc fermo da ~5s (callback=%llu) — clock del device freddo? "
              "(cold-start)",
              static_cast<unsigned long long>(callback));
    } else if (conSuono == suonoAlReport_) {
      // A refused permission, a headset in its call profile and a fault of
      // the system all look the same from here: callbacks full of zeros.
      secondiDiSilenzio_ += kSecondiPerRapporto;
      LogInfo("solo silenzio digitale da ~%d s: permesso di registrazione dell'audio di sistema "
              "negato, o cuffia in modalità chiamata?",
              secondiDiSilenzio_);
    } else {
      secondiDiSilenzio_ = 0;
    }
    const std::uint64_t overflow = s.gRing.overflowFrames.load(std::memory_order_relaxed);
    if (overflow > 0) {
      LogInfo("overflow ring: %llu frame scartati (consumer lento o stdout in pausa)",
              static_cast<unsigned long long>(overflow));
    }
    callbackAlReport_ = callback;
    suonoAlReport_ = conSuono;
  }

 private:
  // The first report compares with the start of the capture (counts 0).
  std::uint64_t callbackAlReport_ = 0;
  std::uint64_t suonoAlReport_ = 0;
  // Seconds of delivered audio, up to the last report, that were all zeros;
  // windows in which the device delivered nothing neither add nor reset.
  int secondiDiSilenzio_ = 0;
};

// Runs until a stop condition; returns the exit code for the teardown.
int CicloControllo(Ambiente& a, StreamConsumerArgs& args) {
  StatoCattura& s = a.stato;
  RapportoSalute rapporto;
  int tick = 0;
  for (;;) {
    Dormi(a.orologio, kTickControllo);
    // The consumer only learns of a closed pipe from a failed write; a tap
    // idles while nothing plays, so the descriptor is asked directly too.
    if (args.stdoutClosed.load(std::memory_order_acquire) != 0 || LettoreAndato(a.fdUscita)) {
      LogInfo("stdout chiuso (Electron terminato?): esco pulito");
      return kUscitaOk;
    }
    // An orphan is re-parented to init or, on systems with subreapers, to
    // some other process: any change of the parent means ours is gone.
    if (const long padre = a.processi.IdPadre(); comune::PadreAndato(a.padreIniziale, padre)) {
      if (padre == comune::kPidInit) {
        LogInfo("processo padre morto (getppid==1): esco per non restare orfano col tap aperto");
      } else {
        LogInfo("processo padre morto (getppid %ld -> %ld): esco per non restare orfano col tap "
                "aperto",
                a.padreIniziale, padre);
      }
      return kUscitaOk;
    }
    if (s.gDeviceCambiato->exchange(0) != 0) {
      if (RicostruisciAggregate(a) != kUscitaOk) return kUscitaCambioDevice;
    }
    // The output's rate changed in place: no new default output, the same
    // aggregate, frames at another pace.
    if (s.gFrequenzaCambiata->exchange(0) != 0) {
      if (VerificaFrequenza(a) != kUscitaOk) return kUscitaCambioDevice;
    }
    if (++tick >= kTickPerRapporto) {
      rapporto.Scrivi(s);
      tick = 0;
    }
    if (gInterrupted.load(std::memory_order_relaxed) != 0) return kUscitaOk;
  }
}

// Reverse order of building: the callback stops, the consumer drains and
// ends (or is abandoned after 2 s), the ring goes, the tap goes.
int Smonta(Ambiente& a, Cattura& cattura, StreamConsumerArgs& args, Filo& consumer, int codice) {
  cattura.FermaAggregate();
  args.stopRequested.store(1, std::memory_order_release);
  bool finito = args.finished.load(std::memory_order_acquire) != 0;
  for (int passo = 0; passo < kPassiAttesaConsumatore && !finito; ++passo) {
    Dormi(a.orologio, kPassoAttesaConsumatore);
    finito = args.finished.load(std::memory_order_acquire) != 0;
  }
  if (finito) {
    consumer.Join();
  } else {
    LogError("consumer non uscito entro 2s dallo stop: salto il join ed esco comunque (mai un "
             "helper zombie)");
    // The thread may still be reading the ring: it stays allocated.
    consumer.Detach();
    cattura.AbbandonaRing();
  }
  cattura.Chiudi();
  LogInfo("uscita con code=%d (frame catturati totali=%llu)", codice,
          static_cast<unsigned long long>(
              a.stato.gCtx.frameCount.load(std::memory_order_relaxed)));
  return codice;
}

}  // namespace

int ModalitaStream(Ambiente& a) {
  StatoCattura& s = a.stato;
  // Whatever is built when a start-up step fails is released on return.
  Cattura cattura(a);
  if (const EsitoCattura esito = cattura.ApriTapERing(kSecondiRing); esito != EsitoCattura::kFatto) {
    return CodiceUscitaPer(esito);
  }
  LogInfo("layout buffer del tap: %s",
          s.gCtx.planar ? "PLANARE (ramo da collaudo BT)" : "interleaved");

  // A reader gone before anything was built: nothing to build for.
  if (LettoreAndato(a.fdUscita)) {
    LogInfo("stdout già chiuso all'avvio (Electron morto?): esco pulito");
    return kUscitaOk;
  }
  // The header tells the rate the frames come at, which only the built
  // aggregate knows; its callback starts after the header is out.
  if (const EsitoCattura esito = cattura.CostruisciAggregate(); esito != EsitoCattura::kFatto) {
    return CodiceUscitaPer(esito);
  }
  const std::uint64_t tapChannels = s.gFormato.mChannelsPerFrame;
  const std::uint64_t outChannels = CanaliUscita(tapChannels);
  const std::string header = IntestazioneStream(s.gFrequenzaConsegna, outChannels);
  // The descriptor is still in the mode the parent gave it.
  if (header.empty() ||
      ScriviDevurStdoutNonBloccante(header.data(), header.size(), nullptr, a.fdUscita) != 0) {
    LogInfo("stdout già chiuso all'avvio (Electron morto?): esco pulito");
    return kUscitaOk;
  }
  if (const int errore = a.sistema.ImpostaNonBloccante(a.fdUscita); errore != 0) {
    LogError("fcntl O_NONBLOCK su stdout fallita (%s): il consumer resterebbe bloccabile, esco",
             std::strerror(errore));
    return kUscitaRisorse;
  }
  if (const EsitoCattura esito = cattura.AvviaIO(); esito != EsitoCattura::kFatto) {
    return CodiceUscitaPer(esito);
  }
  RegistraListenerDefaultOutput(a);
  RegistraListenerFrequenza(a);

  // Shared with the thread: if the thread has to be abandoned at exit, it
  // still owns valid arguments.
  auto args = std::make_shared<StreamConsumerArgs>();
  args->ring = &s.gRing;
  args->tapChannels = tapChannels;
  args->outChannels = outChannels;
  args->fd = a.fdUscita;
  args->orologio = &a.orologio;
  std::unique_ptr<Filo> consumer =
      a.sistema.AvviaFilo(kFiloConsumatoreStream, [args] { StreamConsumerMain(*args); });
  if (!consumer) {
    // The text keeps its old words whatever starts the thread: it is read as
    // it is.
    LogError("pthread_create del consumer fallita");
    return kUscitaRisorse;
  }
  LogInfo("streaming avviato: %dHz %zuch f32le (tap a %zu canali)",
          static_cast<int>(s.gFrequenzaConsegna), static_cast<std::size_t>(outChannels),
          static_cast<std::size_t>(tapChannels));
  RiproduciPrimerSilenzio(a);

  const int codice =
      gInterrupted.load(std::memory_order_relaxed) != 0 ? kUscitaOk : CicloControllo(a, *args);
  return Smonta(a, cattura, *args, *consumer, codice);
}

}  // namespace captorio
