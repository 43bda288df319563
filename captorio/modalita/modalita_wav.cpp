#include "modalita/modalita_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cattura/cattura.h"
#include "modalita/codice_esito.h"
#include "cattura/primer.h"
#include "base/codici_uscita.h"
#include "base/diagnostica.h"
#include "uscita/file_wav.h"
#include "uscita/wav_consumer.h"

namespace captorio {
namespace {

// Leading blanks and a '+' are accepted, like the usual "number value of a
// text"; then a plain decimal number ([-]digits[.digits][e[+-]digits]) is
// read and trailing text ignored; anything else is 0, and so is a number
// beyond the range of a double. The number is delimited here and only then
// converted, so strtod's own extras (blanks after the '+', hexadecimal,
// "inf") never apply; libc++ on older macOS has no floating-point
// std::from_chars.
double NumeroDecimale(const std::string& testo) {
  std::size_t i = 0;
  while (i < testo.size() && std::isspace(static_cast<unsigned char>(testo[i]))) ++i;
  if (i < testo.size() && testo[i] == '+') ++i;
  const auto cifra = [&](std::size_t k) {
    return k < testo.size() && std::isdigit(static_cast<unsigned char>(testo[k]));
  };
  const std::size_t inizio = i;
  if (i < testo.size() && testo[i] == '-') ++i;
  std::size_t cifre = 0;
  for (; cifra(i); ++i) ++cifre;
  if (i < testo.size() && testo[i] == '.') {
    ++i;
    for (; cifra(i); ++i) ++cifre;
  }
  if (cifre == 0) return 0;
  if (i < testo.size() && (testo[i] == 'e' || testo[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < testo.size() && (testo[k] == '+' || testo[k] == '-')) ++k;
    if (cifra(k)) {
      while (cifra(k)) ++k;
      i = k;
    }
  }
  const std::string numero = testo.substr(inizio, i - inizio);
  errno = 0;
  const double valore = std::strtod(numero.c_str(), nullptr);
  if (errno == ERANGE) return 0;
  return valore;
}

}  // namespace

ArgomentiWav LeggiArgomentiWav(const std::vector<std::string>& dopoComando) {
  ArgomentiWav argomenti;
  if (!dopoComando.empty()) {
    const double secondi = NumeroDecimale(dopoComando[0]);
    // An infinite duration (or "nan") is no duration at all.
    if (std::isfinite(secondi) && secondi > 0) argomenti.secondi = secondi;
  }
  if (dopoComando.size() >= 2) argomenti.file = dopoComando[1];
  return argomenti;
}

double SecondiWavMassimi(double sampleRate, std::uint64_t channels) {
  return std::floor(static_cast<double>(MassimoFrameWav(channels)) / sampleRate);
}

namespace {

// The accumulator's memory, freed on every return; the consumer that fills
// it has always been joined by then.
class AccumulatoreWav {
 public:
  AccumulatoreWav() = default;
  ~AccumulatoreWav() { WavAccumulatorFree(acc); }
  AccumulatoreWav(const AccumulatoreWav&) = delete;
  AccumulatoreWav& operator=(const AccumulatoreWav&) = delete;

  WavAccumulator acc;
};

// The seconds asked for, cut (and said so) to what the file can describe.
double SecondiEntroIlFile(double secondi, double rate, std::uint64_t channels) {
  const double massimi = SecondiWavMassimi(rate, channels);
  if (!(secondi > massimi)) return secondi;
  LogInfo("durata ridotta a %.0fs: un .wav non può descrivere più di %zu frame (campi di "
          "dimensione a 32 bit)",
          massimi, static_cast<std::size_t>(MassimoFrameWav(channels)));
  return massimi;
}

// One-second steps with a progress line each, until the seconds are over or
// a stop was asked for; a fraction of a second takes a whole step.
void AttendiSecondi(Ambiente& a, double secondi) {
  const StatoCattura& s = a.stato;
  double trascorsi = 0;
  while (trascorsi < secondi) {
    if (gInterrupted.load(std::memory_order_relaxed) != 0) break;
    Dormi(a.orologio, std::chrono::seconds(1));
    trascorsi += 1;
    LogInfo("%.0f/%.0fs — callback=%llu frame=%llu overflow=%llu", trascorsi, secondi,
            static_cast<unsigned long long>(s.gCtx.callbackCount.load(std::memory_order_relaxed)),
            static_cast<unsigned long long>(s.gCtx.frameCount.load(std::memory_order_relaxed)),
            static_cast<unsigned long long>(
                s.gRing.overflowFrames.load(std::memory_order_relaxed)));
  }
}

// Writes what was captured to the file and the summary line.
int ScriviRisultato(const WavAccumulator& acc, const std::string& percorso, double rate,
                    std::uint64_t channels) {
  if (acc.frameCount == 0) {
    LogError("nessun frame catturato: non scrivo un .wav vuoto");
    return kUscitaWav;
  }
  const LivelliWav livelli = CalcolaLivelli(acc);
  // Opened close-on-exec like every descriptor of ours.
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    LogError("impossibile aprire %s in scrittura (%s)", percorso.c_str(), std::strerror(errno));
    return kUscitaWav;
  }
  ScriviFileWav(file, acc, rate);
  std::fclose(file);
  LogInfo("scritto %s — frame=%zu (%.1fs) canali=%zu picco=%.6f rms=%.6f", percorso.c_str(),
          static_cast<std::size_t>(acc.frameCount), static_cast<double>(acc.frameCount) / rate,
          static_cast<std::size_t>(channels), static_cast<double>(livelli.picco),
          livelli.rms);
  return kUscitaOk;
}

}  // namespace

int ModalitaWav(Ambiente& a, const ArgomentiWav& argomenti) {
  StatoCattura& s = a.stato;
  // Whatever is built when a start-up step fails is released on return.
  Cattura cattura(a);
  if (const EsitoCattura esito = cattura.ApriTapERing(kSecondiRing); esito != EsitoCattura::kFatto) {
    return CodiceUscitaPer(esito);
  }
  if (const EsitoCattura esito = cattura.AvviaAggregate(); esito != EsitoCattura::kFatto) {
    return CodiceUscitaPer(esito);
  }
  // The frames come at the aggregate's rate, whatever the tap states.
  const double rate = s.gFrequenzaConsegna;
  const std::uint64_t channels = s.gFormato.mChannelsPerFrame;
  const double secondi = SecondiEntroIlFile(argomenti.secondi, rate, channels);

  AccumulatoreWav accumulatore;
  const auto capacita = static_cast<std::uint64_t>(std::trunc(rate)) +
                        static_cast<std::uint64_t>(std::trunc(secondi * rate));
  if (!WavAccumulatorInit(accumulatore.acc, capacita, channels)) {
    LogError("ModalitaWav: malloc dell'accumulatore fallita");
    return kUscitaWav;
  }
  auto args = std::make_shared<WavConsumerArgs>();
  args->ring = &s.gRing;
  args->accumulator = &accumulatore.acc;
  args->orologio = &a.orologio;
  std::unique_ptr<Filo> consumer =
      a.sistema.AvviaFilo(kFiloConsumatoreWav, [args] { WavConsumerMain(*args); });
  if (!consumer) {
    // The text keeps its old words whatever starts the thread: it is read as
    // it is.
    LogError("pthread_create del consumer fallita");
    return kUscitaRisorse;
  }
  RiproduciPrimerSilenzio(a);
  LogInfo("cattura wav avviata (%.1fs) — riproduci audio ora, Ctrl+C per fermare prima", secondi);
  AttendiSecondi(a, secondi);

  cattura.FermaAggregate();
  args->stopRequested.store(1, std::memory_order_release);
  consumer->Join();  // no limit: the bench waits for the drain
  cattura.Chiudi();
  return ScriviRisultato(accumulatore.acc, argomenti.file, rate, channels);
}

}  // namespace captorio
