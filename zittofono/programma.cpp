/*
 * Parses the options, then branches by mode. The self-test needs no hardware layer. The device
 * list needs only the layer, which is the fake one when an option gives its path and Core Audio
 * otherwise. The restore and guard modes also build the journal store and the mute engine on top
 * of that layer.
 */
#include "programma.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "autotest.h"
#include "core_audio_hal.h"
#include "diari.h"
#include "elenco.h"
#include "finto_hal.h"
#include "guardia.h"
#include "muto.h"
#include "opzioni.h"
#include "ripristino.h"
#include "piattaforma/audio.h"

namespace zittofono {

int principale(const std::vector<std::string>& argomenti) {
  const Opzioni opzioni = leggiOpzioni(argomenti);
  if (opzioni.modo == Modo::kAutotest) return autotest(stampaSuStdout);

  std::unique_ptr<Hal> hal;
  if (opzioni.halFinto) {
    hal = std::make_unique<FintoHal>(std::filesystem::path(*opzioni.halFinto));
  } else {
    hal = NuovoCoreAudioHal(piattaforma::SystemAudio());
  }

  if (opzioni.modo == Modo::kElenco) {
    stampaSuStdout(testoElenco(hal->dispositivi()));
    return 0;
  }

  const std::string cartella =
      opzioni.diario ? *opzioni.diario : cartellaDiariPredefinita(cartellaCasa());
  // The journal store gets the folder and this process id.
  Diari diari(cartella, static_cast<std::int32_t>(::getpid()));
  Muto muto(*hal, diari);

  if (opzioni.modo == Modo::kRipristino) {
    const EsitoRipristino esito = ripristina(muto, opzioni.forza, opzioni.esterni);
    stampaSuStdout(esito.riga);
    return esito.codice;
  }
  eseguiGuardia(muto);
}

}  // namespace zittofono
