/*
 * Installs the process's signal handlers, refuses systems older than macOS 14.2, then dispatches
 * the first argument to stream, probe or wav, or prints the usage. The version gate runs before
 * the command is read, so even an unknown command on an old system returns the old-system code.
 */
#include "processo/frame.h"

#include <csignal>
#include <cstdio>
#include <tuple>

#include "modalita/modalita_probe.h"
#include "modalita/modalita_stream.h"
#include "modalita/modalita_wav.h"
#include "base/codici_uscita.h"
#include "base/diagnostica.h"

namespace captorio {

// Goes through ScriviBlocco to standard error; the tests compare it word for word.
const char kTestoUso[] =
    "uso: captorio <comando>\n"
    "  stream           streaming PCM f32le su stdout (produzione)\n"
    "  probe            apre e chiude il tap (pre-warm TCC), exit 0 se ok\n"
    "  wav <sec> <file> banco di collaudo: cattura N secondi in un .wav\n";

void InstallaGestoriSegnali() {
  struct sigaction stop {};
  stop.sa_handler = HandleStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  struct sigaction ignora {};
  ignora.sa_handler = SIG_IGN;
  sigemptyset(&ignora.sa_mask);
  sigaction(SIGPIPE, &ignora, nullptr);
}

bool SistemaAbbastanzaRecente(piattaforma::Audio& audio) {
  const std::optional<piattaforma::SystemVersion> versione = audio.GetSystemVersion();
  if (!versione) return false;
  // The comparison is lexicographic on (major, minor) and ignores the patch: 14.1.9 fails, while
  // 14.2.0 and 15.0.0 pass. An absent version fails too.
  return std::tie(versione->major, versione->minor) >= std::make_tuple(14, 2);
}

int EseguiComando(const std::vector<std::string>& argomenti, Ambiente& a) {
  // Matching is exact and case-sensitive; "STREAM" and "stream " fall through to the usage.
  const std::string comando = argomenti.empty() ? "stream" : argomenti[0];
  if (!SistemaAbbastanzaRecente(a.audio)) {
    LogError("le Core Audio Process Taps richiedono macOS 14.2+ (exit 10)");
    return kUscitaSistemaVecchio;
  }
  if (comando == "stream") return ModalitaStream(a);
  if (comando == "probe") return ModalitaProbe(a);
  if (comando == "wav") {
    // "wav" is dropped, so the seconds sit at index 0 and the file name at index 1 for
    // LeggiArgomentiWav.
    const std::vector<std::string> dopo(argomenti.begin() + 1, argomenti.end());
    return ModalitaWav(a, LeggiArgomentiWav(dopo));
  }
  ScriviBlocco(kTestoUso);
  return kUscitaUso;
}

}  // namespace captorio
