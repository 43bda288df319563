#include "processo/guardia.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "piattaforma/processi.h"
#include "diario/avviso.h"
#include "processo/coda_principale.h"
#include "processo/lettore_righe.h"
#include "processo/protocollo.h"

namespace zittofono {
namespace {

[[noreturn]] void Termina(int codice) {
  std::fflush(stdout);
  std::exit(codice);
}

// Held for the life of the process: the loop and the reader thread must
// never see them go, and the process ends from inside a handler.
CodaPrincipale* gCoda = nullptr;
Protocollo* gProtocollo = nullptr;
LettoreRighe* gLettore = nullptr;

}  // namespace

void StampaSuStdout(const std::string& riga) {
  const std::string testo = riga + "\n";
  // A closed pipe makes this fail (SIGPIPE is ignored): nothing to do about
  // it here; the parent watch or the end of input ends the process.
  std::fwrite(testo.data(), 1, testo.size(), stdout);
  std::fflush(stdout);
}

void EseguiGuardia(Muto& muto, piattaforma::Processi& processi) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::int32_t padre = processi.IdPadre();

  Uscite uscite;
  uscite.stampa = StampaSuStdout;
  uscite.avvisa = AvvisaSuStderr;
  uscite.termina = [](int codice) { Termina(codice); };
  gProtocollo = new Protocollo(muto, std::move(uscite), processi, padre);
  gProtocollo->Avvia();

  gCoda = new CodaPrincipale(processi);
  gLettore = new LettoreRighe(STDIN_FILENO, [](std::optional<RigaLetta> riga) {
    gCoda->Asincrono([riga = std::move(riga)] {
      if (riga) {
        gProtocollo->Comando(riga->testo, riga->troncata);
      } else {
        gProtocollo->esci(kMotivoStdinChiuso);
      }
    });
  });
  if (!gLettore->Avvia()) {
    // Without a reader no command and no end of input can ever arrive: leave
    // as an end of input would, unmuting what this guard muted.
    AvvisaSuStderr("[zittofono] non riesco ad avviare la lettura dei comandi");
    gProtocollo->esci(kMotivoStdinChiuso);
  }

  switch (gCoda->AllaFineDi(padre, [] { gProtocollo->esci(kMotivoPadreMorto); })) {
    case CodaPrincipale::Sorveglianza::kAttiva:
      break;
    case CodaPrincipale::Sorveglianza::kGiaFinito:
      // Gone before the watch could start: the event it would have sent.
      gProtocollo->esci(kMotivoPadreMorto);
      break;
    case CodaPrincipale::Sorveglianza::kNonDisponibile:
      // The tick's parent check still notices the re-parenting.
      AvvisaSuStderr("[zittofono] non riesco a sorvegliare il processo padre");
      break;
  }

  // Neither can fail on a loop that is running: libuv refuses a signal
  // watch or a timer only for an invalid number or a closing loop. Were one
  // refused, the signal would keep its default action and the end of input
  // or the parent watch would still end the guard.
  for (const int numero : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    (void)gCoda->Segnale(numero, [numero] { gProtocollo->esci(MotivoSegnale(numero)); });
  }
  (void)gCoda->Ogni(250, 250, [] { gProtocollo->tic(); });
  gCoda->Esegui();
  // The loop never stops by itself; if it ever did, leave as an exit would.
  gProtocollo->esci(kMotivoStdinChiuso);
  Termina(0);
}

}  // namespace zittofono
