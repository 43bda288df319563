// captorio: captures everything the Mac plays and streams it as float PCM on
// standard output (see frame.h for the commands).
#include <string>
#include <vector>

#include "frame.h"
#include "piattaforma/audio.h"
#include "piattaforma/orologio.h"
#include "sistema.h"
#include "stato_cattura.h"

int main(int argc, char** argv) {
  captorio::Sistema& sistema = captorio::SistemaReale();
  // Read first: a parent that dies during start-up must still be noticed.
  const long padre = sistema.IdPadre();
  captorio::InstallaGestoriSegnali();
  // The one capture of this process. Never destroyed: an abandoned consumer
  // thread or a late platform listener may still touch it while we exit.
  static auto* const stato = new captorio::StatoCattura;
  captorio::Ambiente ambiente{piattaforma::SystemAudio(), sistema, piattaforma::OrologioDiSistema(),
                              *stato, captorio::kStdout, padre};
  const std::vector<std::string> argomenti(argv + 1, argv + argc);
  return captorio::Esegui(argomenti, ambiente);
}
