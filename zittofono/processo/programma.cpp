/*
 * Runs one of four modes from the parsed options. Self-test returns before any hardware layer is
 * built, and the list mode needs only that layer. Restore and the normal guard also need the
 * journal store, keyed by this process's id, and the Muto engine built over both.
 */
#include "processo/programma.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "autotest/autotest.h"
#include "diario/diari.h"
#include "hal/core_audio_hal.h"
#include "hal/finto_hal.h"
#include "motore/muto.h"
#include "motore/ripristino.h"
#include "piattaforma/audio.h"
#include "piattaforma/processi.h"
#include "processo/elenco.h"
#include "processo/guardia.h"
#include "processo/opzioni.h"

namespace zittofono {

int Principale(const std::vector<std::string>& argomenti) {
  const Opzioni opzioni = LeggiOpzioni(argomenti);
  if (opzioni.modo == Modo::kAutotest) return autotest(StampaSuStdout);

  std::unique_ptr<Hal> hal;
  // A "--hal-finto" path replaces the platform layer with the file-backed one in every mode after
  // self-test.
  if (opzioni.halFinto) {
    hal = std::make_unique<FintoHal>(std::filesystem::path(*opzioni.halFinto));
  } else {
    hal = NuovoCoreAudioHal(piattaforma::SystemAudio());
  }

  if (opzioni.modo == Modo::kElenco) {
    StampaSuStdout(TestoElenco(hal->dispositivi()));
    return 0;
  }

  // An explicit "--diario" wins; otherwise the folder is derived from the home directory, even
  // when that comes back empty.
  const std::string cartella =
      opzioni.diario ? *opzioni.diario : CartellaDiariPredefinita(CartellaCasa());
  Diari diari(cartella, static_cast<std::int32_t>(::getpid()));
  Muto muto(*hal, diari);

  if (opzioni.modo == Modo::kRipristino) {
    const EsitoRipristino esito = Ripristina(muto, opzioni.forza, opzioni.esterni);
    StampaSuStdout(esito.riga);
    return esito.codice;
  }
  // The normal guard takes over here and does not come back.
  EseguiGuardia(muto, piattaforma::ProcessiDiSistema());
}

}  // namespace zittofono
