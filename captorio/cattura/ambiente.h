// What every capture command works on: the audio platform, the thread and
// descriptor platform, the process questions, the clock, the capture's state
// and the descriptor the data goes to.
#ifndef CAPTORIO_CATTURA_AMBIENTE_H_
#define CAPTORIO_CATTURA_AMBIENTE_H_

#include "cattura/stato_cattura.h"
#include "piattaforma/audio.h"
#include "piattaforma/orologio.h"
#include "piattaforma/processi.h"
#include "base/sistema.h"

namespace captorio {

struct Ambiente {
  piattaforma::Audio& audio;
  Sistema& sistema;
  piattaforma::Processi& processi;
  piattaforma::Orologio& orologio;
  StatoCattura& stato;
  int fdUscita = kStdout;
  // The parent's process id when the program started.
  long padreIniziale = 0;
};

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_AMBIENTE_H_
