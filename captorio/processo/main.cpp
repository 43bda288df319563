// captorio: captures everything the Mac plays and streams it as float PCM on
// standard output (see processo/frame.h for the commands).
#include "cattura/ambiente.h"
#include "cattura/stato_cattura.h"
#include "comune/argomenti.h"
#include "processo/frame.h"
#include "piattaforma/audio.h"
#include "piattaforma/orologio.h"
#include "piattaforma/processi.h"
#include "base/sistema.h"

int main(int argc, char** argv) {
  piattaforma::Processi& processi = piattaforma::ProcessiDiSistema();
  // Read first: a parent that dies during start-up must still be noticed.
  const long padre = processi.IdPadre();
  captorio::InstallaGestoriSegnali();
  // The one capture of this process. Never destroyed: an abandoned consumer
  // thread or a late platform listener may still touch it while we exit.
  static auto* const stato = new captorio::StatoCattura;
  captorio::Ambiente ambiente{piattaforma::SystemAudio(), captorio::SistemaReale(), processi,
                              piattaforma::OrologioDiSistema(), *stato, captorio::kStdout, padre};
  return captorio::EseguiComando(comune::Argomenti(argc, argv), ambiente);
}
