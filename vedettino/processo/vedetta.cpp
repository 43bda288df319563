#include "processo/vedetta.h"

#include <cstdio>
#include <limits>

#include "ax/albero.h"
#include "comune/padre.h"
#include "processo/riga_json.h"

namespace vedettino {

Vedetta::Vedetta(piattaforma::Ax& ax, piattaforma::Orologio& orologio,
                 std::function<void(std::string_view)> scrivi)
    : ax_(ax), spia_(ax), orologio_(orologio), scrivi_(std::move(scrivi)), scadenza_(orologio) {
  // A messaging timeout the system refuses leaves its default; every cycle's
  // reads still end at the cycle's own deadline.
  (void)ax_.SetMessagingTimeout(ax_.CreateSystemWide(), kTimeoutMessaggi);
}

Verdetto Vedetta::statoAdesso() {
  std::vector<piattaforma::AxPid> zoom = ax_.ApplicazioniConBundle(ZOOM_BUNDLE);
  if (zoom.empty()) return {"zoom_assente", ""};
  if (!ax_.IsProcessTrusted()) return {"permesso_mancante", ""};
  piattaforma::AxElemento app = ax_.CreateApplication(zoom.front());
  spia_.Azzera();
  (void)spia_.SetMessagingTimeout(app, kTimeoutMessaggi);  // as above

  double inizio = orologio_.Adesso();
  scadenza_.Apri(GIRO_MAX);
  std::optional<bool> menu = menuMuto(spia_, app, scadenza_);
  std::vector<Scheda> schede = leggiSchede(spia_, app, scadenza_);
  double trascorso = orologio_.Adesso() - inizio;
  scadenza_.Chiudi();

  // The trust check can say yes to an app the system no longer trusts (taken
  // off the Accessibility list, or re-signed); then every read is refused,
  // and the readings would look like a Zoom with nothing to show.
  if (spia_.Rifiutato()) return {"permesso_mancante", ""};

  // Half-read data would teach the judge wrong changes: it is not consulted.
  if (trascorso > GIRO_MAX) {
    char fonte[64];
    std::snprintf(fonte, sizeof fonte, "giro lento (%.1f s): dati vecchi", trascorso);
    return {"sconosciuto", fonte};
  }
  return giudice_.giro(menu, schede, orologio_.Adesso());
}

void Vedetta::stampa(const Verdetto& v) { scrivi_(rigaJSON(v.stato, v.fonte)); }

int Vedetta::Sorveglia(piattaforma::Processi& processi) {
  // Read before the first print: a parent that dies once the first line is
  // out is then already seen as a change.
  const long genitoreIniziale = processi.IdPadre();
  std::string ultimo;
  double ultimoBattito = -std::numeric_limits<double>::infinity();
  for (;;) {
    Verdetto v = statoAdesso();
    double adesso = orologio_.Adesso();
    if (v.stato != ultimo || adesso - ultimoBattito >= kBattito) {
      stampa(v);
      ultimo = v.stato;
      ultimoBattito = adesso;
    }
    if (comune::PadreAndato(genitoreIniziale, processi.IdPadre())) return 0;
    orologio_.Dormi(kPausa);
  }
}

}  // namespace vedettino
