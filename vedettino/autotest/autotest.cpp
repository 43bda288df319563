/*
 * Runs the built-in checks and reports each one through comune::Verifiche::Atteso, which prints
 * one line and counts failures. The checks feed fixed tile texts to leggiScheda, timed sequences
 * of menu and tile readings to freshly built Giudice objects, and one rigaJSON output back through
 * the JSON reader. autotest wraps the caller's line writer in a Verifiche and runs Suite::Tutto.
 * Riepilogo then turns the failure count into the summary line and the exit status. Suite keeps
 * only a reference to that Verifiche, so it must not outlive it.
 */
#include "autotest/autotest.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"
#include "comune/verifiche.h"
#include "giudizio/giudice.h"
#include "giudizio/scheda.h"
#include "processo/riga_json.h"

namespace vedettino {

// Looks only at the failure count. With none it prints "autotest: tutto giusto" and returns 0;
// with two it prints "autotest: 2 SBAGLIATI" and returns 1.
int Riepilogo(const comune::Verifiche& verifiche) {
  if (verifiche.Sbagliati() == 0) {
    verifiche.Riga("autotest: tutto giusto");
    return 0;
  }
  verifiche.Riga("autotest: " + std::to_string(verifiche.Sbagliati()) + " SBAGLIATI");
  return 1;
}

namespace {

using Schede = std::vector<Scheda>;
using Menu = std::optional<bool>;

// The checker compares strings, so booleans are turned into the same "true"/"false" texts the
// expected values use.
std::string Testo(bool b) { return b ? "true" : "false"; }

class Suite {
 public:
  explicit Suite(comune::Verifiche& v) : v_(v) {}

  // The order of these calls fixes the order of the printed check lines.
  void Tutto() {
    Grammatica();
    SoloEGruppo();
    SenzaMenu();
    ConfermaEMenuSparito();
    AmbiguiEDoppi();
    ApprendimentoSbagliato();
    PushToTalkPrimaDiImparare();
    FineRiunione();
    RigaJson();
  }

 private:
  // A fixture tile; a grammar that cannot read it is a failed check, and the
  // tile is left out of the cycle.
  Schede Tessera(const std::string& t) {
    // Gives a one-element list, or an empty one, so callers can join the result with Piu without
    // testing it.
    if (auto s = leggiScheda(t)) return {*s};
    v_.Atteso("scheda di prova «" + t + "»", "illeggibile", "leggibile");
    return {};
  }
  // Builds the Italian tile text "<name>, Audio computer disattivato" when muted and "…attivato"
  // when live.
  Schede Audio(const std::string& nome, bool muto) {
    return Tessera(nome + ", Audio computer " + (muto ? "disattivato" : "attivato"));
  }
  // E, O and N build the tiles of three fixed names. The checks treat Elvio Tarcisio's tile as the
  // user's own and the other two as other participants.
  Schede E(bool muto) { return Audio("Elvio Tarcisio", muto); }
  Schede O(bool muto) { return Audio("Oreste Vallini", muto); }
  Schede N(bool muto) { return Audio("Nives Carboni", muto); }
  // Takes `a` by value and appends `b`, so the tile order is a then b; some sequences depend on
  // where the user's tile sits.
  static Schede Piu(Schede a, const Schede& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Gives "nessuna" when the judge holds no learned tile name, so the "forgotten" checks can
  // compare plain strings.
  static std::string Nome(const Giudice& g) { return g.mioNome().value_or("nessuna"); }

  // An unreadable text is reported as "niente", so a rejection shows as "niente invece di true"
  // rather than passing silently.
  void Muto(const std::string& t, const std::string& previsto, const std::string& etichetta) {
    auto s = leggiScheda(t);
    v_.Atteso(etichetta, s ? Testo(s->muto) : "niente", previsto);
  }
  void Niente(const std::string& t, const std::string& etichetta) {
    // Passes only when the grammar rejects the text.
    v_.Atteso(etichetta, Testo(!leggiScheda(t).has_value()), "true");
  }
  void NomeDi(const std::string& t, const std::string& previsto, const std::string& etichetta) {
    auto s = leggiScheda(t);
    v_.Atteso(etichetta, s ? s->nome : "niente", previsto);
  }

  // Covers Italian and English audio states, texts with no audio part or with a mixed audio/video
  // phrase, an "Audio originale" part that must not leak into the name, commas and parentheses
  // kept inside names, and two contradicting audio parts. Names come back lowercased.
  void Grammatica() {
    Muto("Elvio Tarcisio, Audio computer disattivato", "true", "scheda disattivato = muto");
    Muto("Elvio Tarcisio, Audio computer attivato", "false", "scheda attivato = attivo");
    Niente("Elvio Tarcisio, Video attivato", "testo senza audio = niente");
    Muto("Kay Dunn, Computer audio unmuted", "false",
         "inglese unmuted = attivo (non verificato su Zoom)");
    Muto("Kay Dunn, Computer audio muted", "true",
         "inglese muted = muto (non verificato su Zoom)");
    Niente("Elvio Tarcisio, Audio computer attivato e video disattivato",
           "«…attivato e video disattivato» non è una scheda");
    const std::string originale =
        "Elvio Tarcisio, Audio originale disattivato, Audio computer attivato";
    Muto(originale, "false", "audio originale + computer attivato → attivo");
    NomeDi(originale, "elvio tarcisio", "audio originale non entra nel nome");
    Niente("Elvio Tarcisio, Computer audio not muted", "«not muted» non è riconosciuto");
    NomeDi("Vallini, Oreste, Audio computer attivato", "vallini, oreste",
           "nome con virgola resta intero");
    NomeDi("Elvio Tarcisio (Host, io), Audio computer attivato", "elvio tarcisio (host, io)",
           "nome con (Host, io) resta intero");
    Niente("Elvio Tarcisio, Audio computer attivato, Audio computer disattivato",
           "due parti audio che si contraddicono → niente");
  }

  // Times are in seconds. Alone, the tile going live at 0.1 while the menu still says muted must
  // already give "attivo"; at 0.9 both agree on muted again.
  void SoloEGruppo() {
    {
      Giudice g;
      v_.Atteso("da soli, muto da menù e scheda", g.giro(true, E(true), 0).stato, "muto");
      v_.Atteso("push-to-talk 1 s: la scheda si riattiva, il menù no → si registra",
                g.giro(true, E(false), 0.1).stato, "attivo");
      v_.Atteso("rilascio: tutte e due dicono muto → muto", g.giro(true, E(true), 0.9).stato,
                "muto");
    }
    // A fresh judge, so nothing learned in the solo block carries over. At 1.0 and 1.15 the user's
    // tile follows the menu to muted while the other tiles stay unchanged; the checks at 2.15
    // expect that tile's name to have been learned.
    Giudice g;
    Schede altri = Piu(O(false), N(true));
    v_.Atteso("gruppo, parlo: menù attivo", g.giro(false, Piu(E(false), altri), 0).stato, "attivo");
    g.giro(true, Piu(E(false), altri), 1.0);
    g.giro(true, Piu(E(true), altri), 1.15);
    v_.Atteso("gruppo, muto", g.giro(true, Piu(E(true), altri), 2.15).stato, "muto");
    v_.Atteso("imparata la scheda giusta", Nome(g), "elvio tarcisio");
    v_.Atteso("gruppo, push-to-talk → si registra subito",
              g.giro(true, Piu(E(false), altri), 3.15).stato, "attivo");
    // Further cycles at 4.65 to 7.65 switch the menu and the tile together again, so conferme()
    // can reach the required 2.
    g.giro(true, Piu(E(true), altri), 4.65);
    g.giro(false, Piu(E(false), altri), 5.65);
    g.giro(true, Piu(E(true), altri), 6.65);
    g.giro(true, Piu(E(true), altri), 7.65);
    v_.Atteso("gruppo, scheda confermata almeno due volte", Testo(g.conferme() >= 2), "true");
    // Nives goes live and is listed before the user's still-muted tile; the verdict must follow
    // the learned tile, not the first live one.
    v_.Atteso("gruppo, un altro si riattiva: io resto muto",
              g.giro(true, Piu(Piu(O(false), N(false)), E(true)), 9.15).stato, "muto");
  }

  // With no menu reading and no learned tile, several tiles, a single tile or no tiles all give
  // "sconosciuto".
  void SenzaMenu() {
    v_.Atteso("niente menù, schede di altri → sconosciuto",
              Giudice().giro(std::nullopt, Piu(O(true), E(true)), 0).stato, "sconosciuto");
    v_.Atteso("niente menù, scheda unica → sconosciuto",
              Giudice().giro(std::nullopt, E(true), 0).stato, "sconosciuto");
    v_.Atteso("niente di niente → sconosciuto", Giudice().giro(std::nullopt, {}, 0).stato,
              "sconosciuto");
  }

  // Each loop pass runs at t+2.0, +2.1 and +3.1, so the cycles fall at 2.0/2.1/3.1, 5.1/5.2/6.2
  // and 8.2/8.3/9.3. The menu disappears at 10.3 with a muted tile and at 11.3 with a live tile.
  void ConfermaEMenuSparito() {
    Giudice g;
    Schede altro = O(false);
    double t = 0;
    g.giro(false, Piu(E(false), altro), t);
    for (bool m : {true, false, true}) {
      t += 2.0;
      g.giro(m, Piu(E(!m), altro), t);  // the tile lags the menu by one cycle
      t += 0.1;
      g.giro(m, Piu(E(m), altro), t);
      t += 1.0;
      g.giro(m, Piu(E(m), altro), t);
    }
    v_.Atteso("confermata più volte", Testo(g.conferme() >= 2), "true");
    t += 1.0;
    v_.Atteso("menù sparito, scheda confermata muta → sconosciuto (si registra)",
              g.giro(std::nullopt, Piu(E(true), altro), t).stato, "sconosciuto");
    t += 1.0;
    v_.Atteso("menù sparito, scheda attiva → attivo",
              g.giro(std::nullopt, Piu(E(false), altro), t).stato, "attivo");
  }

  // At 1.0 Oreste's tile and the user's tile both switch with the menu, so the change cannot
  // single out one tile and no name is learned.
  void AmbiguiEDoppi() {
    Giudice g;
    auto coppia = [&](bool a, bool b) { return Piu(O(a), E(b)); };
    g.giro(false, coppia(false, false), 0);
    g.giro(true, coppia(true, true), 1.0);
    g.giro(true, coppia(true, true), 2.2);
    v_.Atteso("cambio ambiguo: nessuna scheda imparata", Nome(g), "nessuna");
    // Two tiles carry the same name and one of them is live; the live copy must decide.
    v_.Atteso("nome doppio, una copia attiva → attivo",
              Giudice().giro(true, Piu(E(false), E(true)), 0).stato, "attivo");
  }

  // The user's tile is absent. Oreste's tile flips with the menu at 10.15/10.4 and again at
  // 20.15/20.3, which builds the case where the judge learns the wrong tile.
  void ApprendimentoSbagliato() {
    Giudice g;
    auto schede = [&](bool oresteMuto) { return Piu(O(oresteMuto), N(true)); };
    Schede f = schede(false), t = schede(true);
    g.giro(false, f, 0);
    g.giro(false, f, 10.0);
    g.giro(true, f, 10.15);
    g.giro(true, t, 10.4);
    g.giro(true, t, 11.5);
    g.giro(false, t, 20.15);
    g.giro(false, f, 20.3);
    g.giro(false, f, 21.5);
    v_.Atteso("S1: Oreste imparato al posto mio (il caso cattivo è davvero costruito)", Nome(g),
              "oreste vallini");
    int muti = 0;
    // Times come from integer tenths, 30.0 up to 45.9, so each value is computed directly rather
    // than summed. The menu says live until 35.0 and is gone afterwards, while Oreste's tile stays
    // muted throughout.
    for (int decimi = 300; decimi < 460; ++decimi) {
      double ora = decimi / 10.0;
      Menu menu = ora < 35.0 ? Menu(false) : std::nullopt;
      if (g.giro(menu, t, ora).stato == "muto") ++muti;
    }
    v_.Atteso("S1: mai muto mentre parlo", std::to_string(muti), "0");
    v_.Atteso("S1: la scheda sbagliata si dimentica (menù attivo, Oreste muto per 5 s)", Nome(g),
              "nessuna");
  }

  // The menu says muted throughout. At 5, 10 and 15 s the user's tile goes live for one second in
  // ten 0.1 s steps, before any tile has been learned.
  void PushToTalkPrimaDiImparare() {
    Giudice g;
    Schede altri = Piu(O(false), N(true));
    g.giro(true, Piu(E(true), altri), 0);
    int muti = 0;
    for (double s : {5.0, 10.0, 15.0}) {
      g.giro(true, Piu(E(true), altri), s - 0.1);
      for (int k = 0; k < 10; ++k)
        if (g.giro(true, Piu(E(false), altri), s + k / 10.0).stato == "muto") ++muti;
      g.giro(true, Piu(E(true), altri), s + 1.0);
    }
    v_.Atteso("S2: push-to-talk da 1 s in gruppo prima di imparare → mai muto",
              std::to_string(muti), "0");
    v_.Atteso("S2: rilasciato, tutti zitti → muto", g.giro(true, Piu(E(true), altri), 20.0).stato,
              "muto");
    // From 25.0 two other tiles are live and the user's tile is muted. The check 3.5 s later must
    // already answer "muto".
    Schede dueVivi = Piu(Piu(O(false), N(false)), E(true));
    g.giro(true, dueVivi, 25.0);
    v_.Atteso("S2: la protezione dura al massimo 3 s", g.giro(true, dueVivi, 28.5).stato, "muto");
  }

  // The tile is learned from the cycles at 1.0, 1.1 and 2.5. Then there is no menu and no tiles at
  // 3.0 and again 11 s later, at 14.0, by which point the name must be gone.
  void FineRiunione() {
    Giudice g;
    Schede altro = O(false);
    g.giro(false, Piu(E(false), altro), 0);
    g.giro(true, Piu(E(false), altro), 1.0);
    g.giro(true, Piu(E(true), altro), 1.1);
    g.giro(true, Piu(E(true), altro), 2.5);
    v_.Atteso("imparata prima della fine", Nome(g), "elvio tarcisio");
    g.giro(std::nullopt, {}, 3.0);
    g.giro(std::nullopt, {}, 14.0);
    v_.Atteso("fine riunione: dimenticata", Nome(g), "nessuna");
  }

  void RigaJson() {
    // The verdict text holds quotes, a backslash and a newline, each of which the writer must
    // escape.
    std::string riga = rigaJSON("muto", "menù+scheda \"strana\"\\\n");
    const std::optional<nlohmann::json> letta = comune::LeggiJson(riga).valore;
    std::string stato = "illeggibile";
    // Counts as valid only if the line is a JSON object whose members are all strings and whose
    // "stato" member is a string; anything else leaves "illeggibile".
    if (letta && letta->is_object() && letta->contains("stato") && letta->at("stato").is_string()) {
      bool tuttiTesti = true;
      for (const auto& [k, val] : letta->items()) tuttiTesti = tuttiTesti && val.is_string();
      if (tuttiTesti) stato = letta->at("stato").get<std::string>();
    }
    v_.Atteso("riga JSON valida", stato, "muto");
    // The newline in the input must come out escaped, never as a raw line break.
    v_.Atteso("riga su una sola linea", Testo(riga.find('\n') != std::string::npos), "false");
  }

  comune::Verifiche& v_;
};

}  // namespace

int autotest(const std::function<void(std::string_view)>& scrivi) {
  // The lambda captures `scrivi` by reference; this is fine because `v` lives only for this call.
  comune::Verifiche v([&](const std::string& riga) { scrivi(riga); });
  Suite(v).Tutto();
  return Riepilogo(v);
}

}  // namespace vedettino
