#include "guardia.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "avviso.h"
#include "coda_principale.h"
#include "lettore_righe.h"
#include "piattaforma/processi.h"
#include "protocollo.h"

namespace zittofono {
namespace {

[[noreturn]] void termina(int codice) {
  std::fflush(stdout);
  std::exit(codice);
}

// Held for the life of the process: the loop and the reader thread must
// never see them go, and the process ends from inside a handler.
CodaPrincipale* gCoda = nullptr;
Protocollo* gProtocollo = nullptr;
LettoreRighe* gLettore = nullptr;

}  // namespace

void stampaSuStdout(const std::string& riga) {
  const std::string testo = riga + "\n";
  // A closed pipe makes this fail (SIGPIPE is ignored): nothing to do about
  // it here; the parent watch or the end of input ends the process.
  std::fwrite(testo.data(), 1, testo.size(), stdout);
  std::fflush(stdout);
}

void eseguiGuardia(Muto& muto) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::int32_t padre = piattaforma::IdPadre();

  Uscite uscite;
  uscite.stampa = stampaSuStdout;
  uscite.avvisa = avvisaSuStderr;
  uscite.termina = [](int codice) { termina(codice); };
  uscite.padreAttuale = [] { return piattaforma::IdPadre(); };
  gProtocollo = new Protocollo(muto, std::move(uscite), padre);
  gProtocollo->avvia();

  gCoda = new CodaPrincipale();
  gLettore = new LettoreRighe(STDIN_FILENO, [](std::optional<RigaLetta> riga) {
    gCoda->asincrono([riga = std::move(riga)] {
      if (riga) {
        gProtocollo->comando(riga->testo, riga->troncata);
      } else {
        gProtocollo->esci(kMotivoStdinChiuso);
      }
    });
  });
  if (!gLettore->avvia()) {
    // Without a reader no command and no end of input can ever arrive: leave
    // as an end of input would, unmuting what this guard muted.
    avvisaSuStderr("[zittofono] non riesco ad avviare la lettura dei comandi");
    gProtocollo->esci(kMotivoStdinChiuso);
  }

  switch (gCoda->allaFineDi(padre, [] { gProtocollo->esci(kMotivoPadreMorto); })) {
    case CodaPrincipale::Sorveglianza::kAttiva:
      break;
    case CodaPrincipale::Sorveglianza::kGiaFinito:
      // Gone before the watch could start: the event it would have sent.
      gProtocollo->esci(kMotivoPadreMorto);
      break;
    case CodaPrincipale::Sorveglianza::kNonDisponibile:
      // The tick's parent check still notices the re-parenting.
      avvisaSuStderr("[zittofono] non riesco a sorvegliare il processo padre");
      break;
  }

  for (const int numero : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    gCoda->segnale(numero, [numero] { gProtocollo->esci(motivoSegnale(numero)); });
  }
  gCoda->ogni(250, 250, [] { gProtocollo->tic(); });
  gCoda->esegui();
  // The loop never stops by itself; if it ever did, leave as an exit would.
  gProtocollo->esci(kMotivoStdinChiuso);
  termina(0);
}

}  // namespace zittofono
