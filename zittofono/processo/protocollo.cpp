/*
 * Implements the normal-mode protocol over the Muto engine. Commands, ticks and the exit sequence
 * each act on the engine and then report through emetti, which serializes the engine's status and
 * decides whether a line without an event is printed. ultimaRiga_ and giriDaBattito_ are shared by
 * every path, so any printed line, with or without an event, restarts the repeat count.
 * Uscite::termina is reached only through esci.
 */
#include "processo/protocollo.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "comune/padre.h"
#include "comune/testo.h"
#include "motore/guillemet.h"
#include "motore/riga_json.h"

namespace zittofono {
namespace {

constexpr const char* kRiattivatoAdesso = "riattivato adesso: ripremi fra un attimo per mutare";
constexpr const char* kRiattivatoAlNuovoTentativo =
    "il microfono si è riattivato al nuovo tentativo";
// The leading space is there because this text follows the guillemet-quoted device names.
constexpr const char* kEsterniDisobbedienti =
    " resta muto (non l'ho mutato io e non obbedisce): Configurazione MIDI Audio → Ingresso → "
    "togli la spunta «Disattiva audio»";

// Sorted, so the detail names the devices in the same order whatever order the engine lists them
// in.
std::vector<std::string> NomiOrdinati(const std::vector<Dispositivo>& lista) {
  std::vector<std::string> nomi;
  for (const Dispositivo& d : lista) nomi.push_back(d.nome);
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace

std::string MotivoSegnale(int numero) { return "segnale " + std::to_string(numero); }

std::string Rifila(const std::string& riga) {
  return std::string(comune::TagliaSpaziERigheIntatto(riga));
}

Protocollo::Protocollo(Muto& muto, Uscite uscite, piattaforma::Processi& processi,
                       std::int32_t padre)
    : muto_(muto), processi_(processi), uscite_(std::move(uscite)), padre_(padre) {}

void Protocollo::Avvia() {
  // The count is kept both for the start-up detail and for adottateAllAvvio.
  adottateAllAvvio_ = muto_.adottaDiari(false);
  (void)muto_.giro();  // the first round's message has no one to tell yet
  emetti("avvio", adottateAllAvvio_ >= 1
                      ? "riattivati i microfoni lasciati muti da una sessione precedente (" +
                            std::to_string(adottateAllAvvio_) + ")"
                      : "");
}

// The comparison uses the status alone, before evento and dettagli are added. Without an event, an
// unchanged line is skipped while at most 3 ticks have passed since the last print. After a print
// the count is 0, so ticks 1 to 3 are skipped and tick 4 prints.
void Protocollo::emetti(const std::optional<std::string>& evento, const std::string& dettagli) {
  nlohmann::json s = muto_.stato();
  const std::string riga = rigaJSON(s);
  if (!evento && riga == ultimaRiga_ && giriDaBattito_ <= 3) return;
  ultimaRiga_ = riga;
  giriDaBattito_ = 0;
  s["evento"] = evento ? nlohmann::json(*evento) : nlohmann::json(nullptr);
  s["dettagli"] = dettagli;
  uscite_.stampa(rigaJSON(s));
}

void Protocollo::Comando(const std::string& riga, bool troncata) {
  // A truncated line is never trimmed or matched, and both warnings echo the line as received. A
  // line that trims to nothing asks for the status.
  const std::string parola = troncata ? std::string() : Rifila(riga);
  if (troncata) {
    uscite_.avvisa("[zittofono] comando sconosciuto: " + riga);
  } else if (parola == "muta") {
    muta();
  } else if (parola == "riattiva") {
    riattiva();
  } else if (parola == "riattiva-tutto") {
    RiattivaTutto();
  } else if (parola == "commuta") {
    // A wanted mute is undone. Without one, blocked devices get a full unmute rather than a new
    // mute; otherwise the press mutes.
    if (muto_.voluto()) {
      riattiva();
    } else if (!muto_.bloccati().empty()) {
      RiattivaTutto();
    } else {
      muta();
    }
  } else if (parola == "riattiva-esterni") {
    muto_.riattivaEsterni();
    emetti("esterni-riattivati");
  } else if (parola == "stato" || parola.empty()) {
    emetti("stato");
  } else {
    uscite_.avvisa("[zittofono] comando sconosciuto: " + riga);
  }
}

void Protocollo::muta() {
  // Right after a blocked device came back, a second press of the shortcut
  // is more likely a repeat of the unmute than a wish to mute again.
  if (!muto_.voluto() && muto_.appenaSbloccato()) {
    emetti("rifiutato", kRiattivatoAdesso);
    return;
  }
  const std::optional<std::string> motivo = muto_.muta();
  if (motivo) {
    emetti("rifiutato", *motivo);
  } else {
    emetti("mutato");
  }
}

void Protocollo::riattiva() {
  // Read before the unmute, to tell a real unmute from one with nothing to undo.
  const bool era = muto_.voluto();
  muto_.riattiva();
  if (!muto_.bloccati().empty()) {
    emetti("riattivazione-fallita", muto_.PercheBloccati());
  } else if (era) {
    emetti("riattivato");
  } else {
    // Nothing was muted: a line is printed only if the status changed or the repeat is due.
    emetti(std::nullopt);
  }
}

void Protocollo::RiattivaTutto() {
  // The checks run in order: devices this process could not unmute, then outside mutes that
  // ignored the unmute, then unplugged devices still pending.
  muto_.riattivaDevur();
  if (!muto_.bloccati().empty()) {
    emetti("riattivazione-fallita", muto_.PercheBloccati());
    return;
  }
  const std::vector<std::string> ostinati = NomiOrdinati(muto_.esterni());
  if (!ostinati.empty()) {
    emetti("riattivazione-fallita", TraGuillemet(ostinati) + kEsterniDisobbedienti);
  } else if (muto_.pendenti().empty()) {
    emetti("riattivato");
  } else {
    emetti("pendente", muto_.frasePendenti());
  }
}

void Protocollo::tic() {
  // The parent died and this process was re-parented (to launchd, or to a
  // subreaper).
  if (comune::PadreAndato(padre_, processi_.IdPadre())) {
    esci(kMotivoPadreLaunchd);
    return;
  }
  ++tic_;
  ++giriDaBattito_;
  // Without a mute wanted, a round a second is enough; the other ticks only
  // keep the status line alive.
  if (!muto_.voluto() && tic_ % 4 != 0) {
    emetti(std::nullopt);
    return;
  }
  // The blocked counts before and after the round pick the event. With a message, devices blocked
  // afterwards mean failure and none mean "riacceso". Without a message, blocked before and free
  // after is a late success (or pending), still blocked stays silent, and newly blocked is a
  // failure.
  const std::size_t prima = muto_.bloccati().size();
  const std::optional<std::string> messaggio = muto_.giro();
  const std::size_t dopo = muto_.bloccati().size();
  if (messaggio) {
    if (dopo > 0) {
      emetti("riattivazione-fallita", *messaggio + " — " + muto_.PercheBloccati());
    } else {
      emetti("riacceso", *messaggio);
    }
  } else if (prima > 0) {
    if (dopo > 0) {
      emetti(std::nullopt);
    } else if (muto_.pendenti().empty()) {
      emetti("riattivato", kRiattivatoAlNuovoTentativo);
    } else {
      emetti("pendente", muto_.frasePendenti());
    }
  } else if (dopo == 0) {
    emetti(std::nullopt);
  } else {
    emetti("riattivazione-fallita", muto_.PercheBloccati());
  }
}

void Protocollo::esci(const std::string& motivo) {
  // A second trigger, such as a signal during the exit, ends at once without unmuting or printing
  // again.
  if (uscendo_) {
    uscite_.termina(0);
    return;
  }
  uscendo_ = true;
  const bool era = muto_.voluto();
  // The unmute comes before the line so that the line reports its outcome; devices still blocked
  // stay in the journal for the next start.
  muto_.riattiva();
  std::string dettagli = motivo;
  if (!muto_.bloccati().empty()) {
    dettagli += ": " + muto_.PercheBloccati() +
                " — resta nel diario, ci riprovo alla prossima apertura";
  } else if (era) {
    dettagli += ": microfono riattivato";
  }
  emetti("uscita", dettagli);
  // The exit code is 0 whatever the reason.
  uscite_.termina(0);
}

}  // namespace zittofono
