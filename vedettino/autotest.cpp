/*
 * A built-in self-test of three pieces: the tile grammar (leggiScheda), the Giudice that decides
 * the mute state from menu state, tiles and time, and the rigaJSON output line. Each check
 * compares strings through Verifiche, which writes a ✓ or ✗ line through the caller's callback and
 * counts failures. The Suite runs scripted scenarios, each on its own Giudice, with increasing
 * times in seconds. autotest returns 0 when every check passed and 1 otherwise.
 */
#include "autotest.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "giudice.h"
#include "riga_json.h"
#include "scheda.h"

namespace vedettino {

// Exact string comparison. A mismatch prints what was obtained next to what was expected and
// counts one failure.
void Verifiche::atteso(const std::string& etichetta, const std::string& ottenuto,
                       const std::string& previsto) {
  if (ottenuto == previsto) {
    scrivi_("✓ " + etichetta);
    return;
  }
  scrivi_("✗ " + etichetta + ": " + ottenuto + " invece di " + previsto);
  ++errori_;
}

// Prints the summary and turns the failure count into an exit status.
int Verifiche::chiudi() {
  if (errori_ == 0) {
    scrivi_("autotest: tutto giusto");
    return 0;
  }
  scrivi_("autotest: " + std::to_string(errori_) + " SBAGLIATI");
  return 1;
}

namespace {

using Schede = std::vector<Scheda>;
using Menu = std::optional<bool>;

// Boolean results are checked as "true"/"false" text, so they go through the same string
// comparison.
std::string testo(bool b) { return b ? "true" : "false"; }

class Suite {
 public:
  explicit Suite(Verifiche& v) : v_(v) {}

  // Each section builds its own Giudice, so the order does not carry state between sections.
  void tutto() {
    grammatica();
    soloEGruppo();
    senzaMenu();
    confermaEMenuSparito();
    ambiguiEDoppi();
    apprendimentoSbagliato();
    pushToTalkPrimaDiImparare();
    fineRiunione();
    rigaJson();
  }

 private:
  // A fixture tile; a grammar that cannot read it is a failed check, and the
  // tile is left out of the cycle.
  Schede tessera(const std::string& t) {
    if (auto s = leggiScheda(t)) return {*s};
    v_.atteso("scheda di prova «" + t + "»", "illeggibile", "leggibile");
    return {};
  }
  // Builds an Italian Zoom tile such as "Nives Carboni, Audio computer disattivato".
  Schede audio(const std::string& nome, bool muto) {
    return tessera(nome + ", Audio computer " + (muto ? "disattivato" : "attivato"));
  }
  // Elvio's tile is the one Giudice is meant to learn as "mine"; Oreste and Nives are other
  // participants.
  Schede E(bool muto) { return audio("Elvio Tarcisio", muto); }
  Schede O(bool muto) { return audio("Oreste Vallini", muto); }
  Schede N(bool muto) { return audio("Nives Carboni", muto); }
  // Concatenation of tile lists; the first is taken by value and returned extended.
  static Schede piu(Schede a, const Schede& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // The learned name, or "nessuna" when nothing is learned.
  static std::string nome(const Giudice& g) { return g.mioNome().value_or("nessuna"); }

  void muto(const std::string& t, const std::string& previsto, const std::string& etichetta) {
    auto s = leggiScheda(t);
    v_.atteso(etichetta, s ? testo(s->muto) : "niente", previsto);
  }
  void niente(const std::string& t, const std::string& etichetta) {
    v_.atteso(etichetta, testo(!leggiScheda(t).has_value()), "true");
  }
  void nomeDi(const std::string& t, const std::string& previsto, const std::string& etichetta) {
    auto s = leggiScheda(t);
    v_.atteso(etichetta, s ? s->nome : "niente", previsto);
  }

  void grammatica() {
    muto("Elvio Tarcisio, Audio computer disattivato", "true", "scheda disattivato = muto");
    muto("Elvio Tarcisio, Audio computer attivato", "false", "scheda attivato = attivo");
    niente("Elvio Tarcisio, Video attivato", "testo senza audio = niente");
    muto("Kay Dunn, Computer audio unmuted", "false",
         "inglese unmuted = attivo (non verificato su Zoom)");
    muto("Kay Dunn, Computer audio muted", "true",
         "inglese muted = muto (non verificato su Zoom)");
    niente("Elvio Tarcisio, Audio computer attivato e video disattivato",
           "«…attivato e video disattivato» non è una scheda");
    // Only the "Audio computer" part decides the mute state, and the "Audio originale" part is
    // also kept out of the name.
    const std::string originale =
        "Elvio Tarcisio, Audio originale disattivato, Audio computer attivato";
    muto(originale, "false", "audio originale + computer attivato → attivo");
    nomeDi(originale, "elvio tarcisio", "audio originale non entra nel nome");
    niente("Elvio Tarcisio, Computer audio not muted", "«not muted» non è riconosciuto");
    nomeDi("Vallini, Oreste, Audio computer attivato", "vallini, oreste",
           "nome con virgola resta intero");
    nomeDi("Elvio Tarcisio (Host, io), Audio computer attivato", "elvio tarcisio (host, io)",
           "nome con (Host, io) resta intero");
    niente("Elvio Tarcisio, Audio computer attivato, Audio computer disattivato",
           "due parti audio che si contraddicono → niente");
  }

  // Alone, the tile alone can show push-to-talk. In a group, the cycles at 1.0, 1.15 and 2.15,
  // where the menu and Elvio's tile both turn muted, teach Giudice the right tile.
  void soloEGruppo() {
    {
      Giudice g;
      v_.atteso("da soli, muto da menù e scheda", g.giro(true, E(true), 0).stato, "muto");
      v_.atteso("push-to-talk 1 s: la scheda si riattiva, il menù no → si registra",
                g.giro(true, E(false), 0.1).stato, "attivo");
      v_.atteso("rilascio: tutte e due dicono muto → muto", g.giro(true, E(true), 0.9).stato,
                "muto");
    }
    Giudice g;
    Schede altri = piu(O(false), N(true));
    v_.atteso("gruppo, parlo: menù attivo", g.giro(false, piu(E(false), altri), 0).stato, "attivo");
    g.giro(true, piu(E(false), altri), 1.0);
    g.giro(true, piu(E(true), altri), 1.15);
    v_.atteso("gruppo, muto", g.giro(true, piu(E(true), altri), 2.15).stato, "muto");
    v_.atteso("imparata la scheda giusta", nome(g), "elvio tarcisio");
    v_.atteso("gruppo, push-to-talk → si registra subito",
              g.giro(true, piu(E(false), altri), 3.15).stato, "attivo");
    g.giro(true, piu(E(true), altri), 4.65);
    g.giro(false, piu(E(false), altri), 5.65);
    g.giro(true, piu(E(true), altri), 6.65);
    g.giro(true, piu(E(true), altri), 7.65);
    v_.atteso("gruppo, scheda confermata almeno due volte", testo(g.conferme() >= 2), "true");
    // Once learned, only Elvio's tile counts, so others unmuting leave the result muted.
    v_.atteso("gruppo, un altro si riattiva: io resto muto",
              g.giro(true, piu(piu(O(false), N(false)), E(true)), 9.15).stato, "muto");
  }

  // Without the menu, nothing is learned, so even a single tile gives "sconosciuto".
  void senzaMenu() {
    v_.atteso("niente menù, schede di altri → sconosciuto",
              Giudice().giro(std::nullopt, piu(O(true), E(true)), 0).stato, "sconosciuto");
    v_.atteso("niente menù, scheda unica → sconosciuto",
              Giudice().giro(std::nullopt, E(true), 0).stato, "sconosciuto");
    v_.atteso("niente di niente → sconosciuto", Giudice().giro(std::nullopt, {}, 0).stato,
              "sconosciuto");
  }

  // Three menu toggles 3.1 s apart, each with the tile one cycle behind. Once the menu disappears,
  // a confirmed muted tile still gives "sconosciuto", while an active one gives "attivo".
  void confermaEMenuSparito() {
    Giudice g;
    Schede altro = O(false);
    double t = 0;
    g.giro(false, piu(E(false), altro), t);
    for (bool m : {true, false, true}) {
      t += 2.0;
      g.giro(m, piu(E(!m), altro), t);  // the tile lags the menu by one cycle
      t += 0.1;
      g.giro(m, piu(E(m), altro), t);
      t += 1.0;
      g.giro(m, piu(E(m), altro), t);
    }
    v_.atteso("confermata più volte", testo(g.conferme() >= 2), "true");
    t += 1.0;
    v_.atteso("menù sparito, scheda confermata muta → sconosciuto (si registra)",
              g.giro(std::nullopt, piu(E(true), altro), t).stato, "sconosciuto");
    t += 1.0;
    v_.atteso("menù sparito, scheda attiva → attivo",
              g.giro(std::nullopt, piu(E(false), altro), t).stato, "attivo");
  }

  // Both tiles flip together with the menu, so no single tile can be learned. With two tiles of
  // the same name, one active copy is enough for "attivo".
  void ambiguiEDoppi() {
    Giudice g;
    auto coppia = [&](bool a, bool b) { return piu(O(a), E(b)); };
    g.giro(false, coppia(false, false), 0);
    g.giro(true, coppia(true, true), 1.0);
    g.giro(true, coppia(true, true), 2.2);
    v_.atteso("cambio ambiguo: nessuna scheda imparata", nome(g), "nessuna");
    v_.atteso("nome doppio, una copia attiva → attivo",
              Giudice().giro(true, piu(E(false), E(true)), 0).stato, "attivo");
  }

  // Elvio's tile is absent while Oreste's follows the menu at 10.15–10.4 s and 20.15–20.3 s, so
  // Oreste gets learned wrongly.
  void apprendimentoSbagliato() {
    Giudice g;
    auto schede = [&](bool oresteMuto) { return piu(O(oresteMuto), N(true)); };
    Schede f = schede(false), t = schede(true);
    g.giro(false, f, 0);
    g.giro(false, f, 10.0);
    g.giro(true, f, 10.15);
    g.giro(true, t, 10.4);
    g.giro(true, t, 11.5);
    g.giro(false, t, 20.15);
    g.giro(false, f, 20.3);
    g.giro(false, f, 21.5);
    v_.atteso("S1: Oreste imparato al posto mio (il caso cattivo è davvero costruito)", nome(g),
              "oreste vallini");
    int muti = 0;
    // An integer counter keeps the times exact: 300..459 tenths gives 30.0..45.9 s. The menu is
    // active until 35 s and then missing, and Oreste stays muted throughout.
    for (int decimi = 300; decimi < 460; ++decimi) {
      double ora = decimi / 10.0;
      Menu menu = ora < 35.0 ? Menu(false) : std::nullopt;
      if (g.giro(menu, t, ora).stato == "muto") ++muti;
    }
    v_.atteso("S1: mai muto mentre parlo", std::to_string(muti), "0");
    v_.atteso("S1: la scheda sbagliata si dimentica (menù attivo, Oreste muto per 5 s)", nome(g),
              "nessuna");
  }

  // At 5, 10 and 15 s, Elvio's tile is active for ten cycles 0.1 s apart while the menu still says
  // muted. No cycle may report "muto" before anything is learned.
  void pushToTalkPrimaDiImparare() {
    Giudice g;
    Schede altri = piu(O(false), N(true));
    g.giro(true, piu(E(true), altri), 0);
    int muti = 0;
    for (double s : {5.0, 10.0, 15.0}) {
      g.giro(true, piu(E(true), altri), s - 0.1);
      for (int k = 0; k < 10; ++k)
        if (g.giro(true, piu(E(false), altri), s + k / 10.0).stato == "muto") ++muti;
      g.giro(true, piu(E(true), altri), s + 1.0);
    }
    v_.atteso("S2: push-to-talk da 1 s in gruppo prima di imparare → mai muto",
              std::to_string(muti), "0");
    v_.atteso("S2: rilasciato, tutti zitti → muto", g.giro(true, piu(E(true), altri), 20.0).stato,
              "muto");
    // Two others are active from 25 s. By 28.5 s the push-to-talk protection must have lapsed,
    // since it lasts at most 3 s.
    Schede dueVivi = piu(piu(O(false), N(false)), E(true));
    g.giro(true, dueVivi, 25.0);
    v_.atteso("S2: la protezione dura al massimo 3 s", g.giro(true, dueVivi, 28.5).stato, "muto");
  }

  // Elvio is learned by 2.5 s. Then 11 s of cycles with neither menu nor tiles must make Giudice
  // forget him.
  void fineRiunione() {
    Giudice g;
    Schede altro = O(false);
    g.giro(false, piu(E(false), altro), 0);
    g.giro(true, piu(E(false), altro), 1.0);
    g.giro(true, piu(E(true), altro), 1.1);
    g.giro(true, piu(E(true), altro), 2.5);
    v_.atteso("imparata prima della fine", nome(g), "elvio tarcisio");
    g.giro(std::nullopt, {}, 3.0);
    g.giro(std::nullopt, {}, 14.0);
    v_.atteso("fine riunione: dimenticata", nome(g), "nessuna");
  }

  // The state text includes quotes, a backslash and a newline, so the line must escape all three.
  void rigaJson() {
    std::string riga = rigaJSON("muto", "menù+scheda \"strana\"\\\n");
    // A non-throwing parse. On failure the result is not an object, so stato stays "illeggibile".
    nlohmann::json letta = nlohmann::json::parse(riga, nullptr, /*allow_exceptions=*/false);
    std::string stato = "illeggibile";
    if (letta.is_object() && letta.contains("stato") && letta["stato"].is_string()) {
      bool tuttiTesti = true;
      // Every value in the object must be a string for the check to pass.
      for (const auto& [k, val] : letta.items()) tuttiTesti = tuttiTesti && val.is_string();
      if (tuttiTesti) stato = letta["stato"].get<std::string>();
    }
    v_.atteso("riga JSON valida", stato, "muto");
    v_.atteso("riga su una sola linea", testo(riga.find('\n') != std::string::npos), "false");
  }

  Verifiche& v_;
};

}  // namespace

// Runs every section against one Verifiche, then returns its exit status.
int autotest(const std::function<void(std::string_view)>& scrivi) {
  Verifiche v(scrivi);
  Suite(v).tutto();
  return v.chiudi();
}

}  // namespace vedettino
