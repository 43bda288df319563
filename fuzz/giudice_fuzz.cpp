// The judge fed arbitrary cycle sequences: each cycle a menu reading
// (absent, live, muted), a few tiles drawn from four names (repeats and
// disagreeing copies included) and a non-decreasing time step crossing the
// judge's windows (0.8 s, 1.5 s, 2.1 s, 3 s, 10 s).
//
// Properties, every cycle:
// - the verdict is one of the allowed (stato, fonte) pairs;
// - "muto" only with the menu saying muted: tiles alone never say it, and a
//   live menu always gives "attivo" from the menu;
// - the verdict is the one the verdict table gives for this cycle's menu,
//   the tile opinion (from the learned name, its confirmations and this
//   cycle's tiles) and the tiles still inside the push-to-talk window, as
//   the judge's state shows them after the cycle;
// - the state is coherent: a learned name has at least one confirmation,
//   the push-to-talk window holds only tiles live now and at most 3 s old,
//   the contradiction clock runs only while the menu says live and the
//   learned tile says muted, the absence clock only while nothing is seen.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "giudizio/giudice.h"
#include "supporto.h"

namespace {

using vedettino::Giudice;
using vedettino::Scheda;
using vedettino::Verdetto;

const std::set<std::pair<std::string, std::string>>& coppieAmmesse() {
  static const std::set<std::pair<std::string, std::string>> coppie = [] {
    std::set<std::pair<std::string, std::string>> c;
    for (const char* fonte : {"scheda", "scheda in prova", "unica scheda"}) {
      c.insert({"attivo", fonte});
      c.insert({"attivo", std::string("menù+") + fonte});
      c.insert({"muto", std::string("menù+") + fonte});
    }
    c.insert({"attivo", "menù"});
    c.insert({"muto", "menù"});
    c.insert({"sconosciuto", "nessuna fonte certa"});
    c.insert({"sconosciuto", "una scheda si è riattivata: forse sei tu"});
    return c;
  }();
  return coppie;
}

std::string descrivi(std::optional<bool> menu, const std::vector<Scheda>& schede, double ora,
                     const Verdetto& v, const Giudice& g) {
  std::string s = "ora " + std::to_string(ora) + " menu " +
                  (menu ? (*menu ? "muto" : "attivo") : "assente") + " schede [";
  for (const auto& t : schede) s += t.nome + (t.muto ? ":muta " : ":attiva ");
  s += "] → (" + v.stato + ", " + v.fonte + ") mioNome " + g.mioNome().value_or("-") +
       " conferme " + std::to_string(g.conferme()) + " riattivate [";
  for (const auto& [n, t] : g.riattivate()) s += n + "@" + std::to_string(t) + " ";
  return s + "]";
}

// The verdict table, from what the judge shows after the cycle.
Verdetto tabella(std::optional<bool> menu, const std::map<std::string, bool>& attuali,
                 const Giudice& g) {
  std::optional<bool> opinione;
  std::string fonte;
  if (g.mioNome()) {
    if (auto it = attuali.find(*g.mioNome()); it != attuali.end()) {
      opinione = it->second;
      fonte = g.conferme() >= 2 ? "scheda" : "scheda in prova";
    }
  } else if (attuali.size() == 1) {
    opinione = attuali.begin()->second;
    fonte = "unica scheda";
  }
  if (menu == false) return {"attivo", opinione == false ? "menù+" + fonte : "menù"};
  if (opinione == false) return {"attivo", fonte};
  if (!menu) return {"sconosciuto", "nessuna fonte certa"};
  if (opinione == true && g.conferme() >= 2) return {"muto", "menù+" + fonte};
  for (const auto& [nome, t] : g.riattivate()) {
    if (!g.mioNome() || nome != *g.mioNome())
      return {"sconosciuto", "una scheda si è riattivata: forse sei tu"};
  }
  return {"muto", opinione ? "menù+" + fonte : "menù"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNomi[] = {"elvio tarcisio", "oreste vallini", "nives carboni",
                                      "kay dunn"};
  fuzz::Lettore in(data, size);
  Giudice g;
  long tic = 0;  // time in 50 ms steps, so sums stay exact
  for (int ciclo = 0; ciclo < 2000 && !in.finito(); ++ciclo) {
    const std::uint8_t testa = in.byte();
    const std::optional<bool> menu =
        testa % 3 == 0 ? std::nullopt : std::optional<bool>(testa % 3 == 2);
    // Mostly short steps (a polling cycle), sometimes long ones.
    const std::uint8_t passo = in.byte();
    tic += passo < 192 ? passo % 8 : passo;
    const double ora = tic * 0.05;
    std::vector<Scheda> schede;
    for (int n = (testa >> 2) % 6; n > 0; --n) {
      const std::uint8_t t = in.byte();
      schede.push_back({kNomi[t % 4], ((t >> 2) & 1) != 0});
    }

    const Verdetto v = g.giro(menu, schede, ora);
    const auto caso = [&] { return descrivi(menu, schede, ora, v, g); };

    VERIFICA(coppieAmmesse().count({v.stato, v.fonte}) == 1, "coppia non ammessa: " + caso());
    VERIFICA(v.stato != "muto" || menu == true, "muto senza il menù: " + caso());

    std::map<std::string, bool> attuali;
    for (const auto& s : schede) {
      auto [it, nuovo] = attuali.try_emplace(s.nome, s.muto);
      if (!nuovo) it->second = it->second && s.muto;
    }
    VERIFICA(v == tabella(menu, attuali, g), "verdetto fuori tabella: " + caso());

    VERIFICA(g.mioNome().has_value() == (g.conferme() >= 1), "conferme incoerenti: " + caso());
    for (const auto& [nome, t] : g.riattivate()) {
      const auto it = attuali.find(nome);
      VERIFICA(it != attuali.end() && !it->second && t <= ora && ora - t <= 3.0,
               "finestra push-to-talk: " + caso());
    }
    if (g.contraddizioneDal()) {
      VERIFICA(g.mioNome() && menu == false && attuali.count(*g.mioNome()) == 1 &&
                   attuali.at(*g.mioNome()) && *g.contraddizioneDal() <= ora,
               "contraddizione senza motivo: " + caso());
    }
    VERIFICA(g.assenteDal().has_value() == (!menu && schede.empty()), "assenza: " + caso());
  }
  return 0;
}
