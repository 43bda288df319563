/*
 * Runs one instradino command against an Audio and two streams. Esegui turns the words into a
 * Richiesta and dispatches: Elenca prints the output devices with the default marked, Imposta
 * switches the default to the first name match, and anything else prints the usage text. Every
 * path flushes what it wrote and returns a code from esiti.h.
 */
#include "instradino.h"

#include <optional>

#include "argomenti.h"
#include "comune/per_riga.h"
#include "esiti.h"
#include "scelta.h"
#include "uscite.h"

namespace instradino {
namespace {

int Elenca(piattaforma::Audio& audio, std::ostream& out) {
  // A default that cannot be read is 0, which no listed device has: the
  // list then comes out unmarked rather than not at all.
  const piattaforma::AudioObjectID predefinita = defaultUscita(audio);
  for (const Uscita& u : dispositiviUscita(audio)) {
    out << u.id << '\t' << comune::PerRiga(u.nome);
    if (u.id == predefinita) out << "\t*";
    out << '\n';
  }
  out.flush();
  return kEsitoFatto;
}

int Imposta(piattaforma::Audio& audio, const std::string& frammento, std::ostream& out,
            std::ostream& err) {
  // The first output device in list order whose name matches wins. Nothing is written to the audio
  // system unless one matches.
  const std::optional<Uscita> scelta = PrimaCorrispondenza(dispositiviUscita(audio), frammento);
  if (!scelta) {
    err << "nessuna uscita col nome '" << frammento << "'\n";
    err.flush();
    return kEsitoNessunaUscita;
  }
  const piattaforma::OSStatus stato = ImpostaDefaultUscita(audio, scelta->id);
  if (stato != piattaforma::kNoError) {
    // Cast to long so the status prints as a signed decimal; INT32_MIN gives -2147483648.
    err << "set fallito (OSStatus " << static_cast<long>(stato) << ")\n";
    err.flush();
    return kEsitoSetFallito;
  }
  out << "uscita → " << comune::PerRiga(scelta->nome) << '\n';
  out.flush();
  return kEsitoFatto;
}

}  // namespace

int Esegui(const std::vector<std::string>& argomenti, piattaforma::Audio& audio, std::ostream& out,
           std::ostream& err) {
  const Richiesta richiesta = LeggiArgomenti(argomenti);
  switch (richiesta.azione) {
    case Richiesta::Azione::kElenca:
      return Elenca(audio, out);
    case Richiesta::Azione::kImposta:
      return Imposta(audio, richiesta.frammento, out, err);
    // The switch has no default label: the usage case leaves the switch and shares the usage path
    // below.
    case Richiesta::Azione::kUso:
      break;
  }
  err << kTestoUso;
  err.flush();
  return kEsitoUso;
}

}  // namespace instradino
