// Hostile accessibility trees for the meeting judge's walks: a node with
// 100,000 children, cycles (a window that is its own child, two groups that
// hold each other, a menu whose row leads back to the menu), 100,000
// windows that are slow to read, and tile texts of a megabyte. The walks
// must end, stay within their bounds and answer as for a sane tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ax/albero.h"
#include "ax/scadenza.h"
#include "giudizio/scheda.h"
#include "simmac/ax_in_memoria.h"

namespace vedettino {
namespace {

using piattaforma::AxElemento;
using piattaforma::AxValore;

constexpr int kCentomila = 100000;
constexpr double kDurataLettura = 0.5;  // the frame's deadline for one reading

class AlberoOstileTest : public ::testing::Test {
 protected:
  AlberoOstileTest() {
    app_ = ax_.Nuovo("AXApplication");
    ax_.Avvia("us.zoom.xos", 4242, app_);
  }

  AxElemento Gruppo(const std::string& ruolo, const std::string& titolo,
                    std::vector<AxElemento> figli = {}) {
    AxElemento e = ax_.Nuovo(ruolo, titolo);
    ax_.ImpostaFigli(e, figli);
    return e;
  }
  AxElemento Scheda(const std::string& descrizione) {
    return ax_.Nuovo("AXTabGroup", "", descrizione);
  }
  void Finestre(const std::vector<AxElemento>& finestre) {
    AxValore::Lista lista(finestre.begin(), finestre.end());
    ax_.Imposta(app_, "AXWindows", AxValore(lista));
  }
  void Barra(std::vector<AxElemento> voci) {
    ax_.Imposta(app_, "AXMenuBar", Gruppo("AXMenuBar", "", std::move(voci)));
  }
  std::vector<vedettino::Scheda> Schede() {
    scadenza_.Apri(kDurataLettura);
    auto s = leggiSchede(ax_, app_, scadenza_);
    scadenza_.Chiudi();
    return s;
  }
  std::optional<bool> Menu() {
    scadenza_.Apri(kDurataLettura);
    auto m = menuMuto(ax_, app_, scadenza_);
    scadenza_.Chiudi();
    return m;
  }

  simmac::AxInMemoria ax_;
  Scadenza scadenza_{ax_.Tempo()};
  AxElemento app_;
};

TEST_F(AlberoOstileTest, HundredThousandTilesUnderOneNodeStayWithinTheNodeLimit) {
  std::vector<AxElemento> schede;
  schede.reserve(kCentomila);
  for (int i = 0; i < kCentomila; ++i)
    schede.push_back(Scheda("Partecipante " + std::to_string(i) + ", Audio computer attivato"));
  Finestre({Gruppo("AXWindow", "Riunione Zoom", std::move(schede))});
  ax_.AzzeraChiamate();

  const std::vector<vedettino::Scheda> trovate = Schede();

  EXPECT_FALSE(trovate.empty());
  EXPECT_LT(static_cast<int>(trovate.size()), MAX_NODI_PER_FINESTRA);
  // One read of the window list, a title per window, a few per node: never
  // anything near the 100,000 children.
  EXPECT_LT(ax_.ChiamateTotali(), 4 * MAX_NODI_PER_FINESTRA);
}

TEST_F(AlberoOstileTest, CyclesEndAndCountEveryTileOnce) {
  const AxElemento scheda = Scheda("Elvio Tarcisio, Audio computer disattivato");
  const AxElemento a = Gruppo("AXGroup", "");
  const AxElemento b = Gruppo("AXGroup", "");
  const AxElemento finestra = Gruppo("AXWindow", "Riunione Zoom");
  // The window is its own child; a and b hold each other; the tile hangs
  // under both.
  ax_.ImpostaFigli(finestra, {finestra, a, b});
  ax_.ImpostaFigli(a, {b, scheda});
  ax_.ImpostaFigli(b, {a, scheda, finestra});
  Finestre({finestra, finestra});

  const std::vector<vedettino::Scheda> trovate = Schede();

  // The same window listed twice is walked twice at most: the tile shows up
  // once per walk, never more.
  ASSERT_FALSE(trovate.empty());
  EXPECT_LE(trovate.size(), 2u);
  for (const auto& s : trovate) EXPECT_EQ(s, (vedettino::Scheda{"elvio tarcisio", true}));
  EXPECT_LT(ax_.ChiamateTotali(), 100);
}

TEST_F(AlberoOstileTest, MenuWithHundredThousandItemsAndACycleEnds) {
  // The meeting item comes last after 100,000 others; its menu's first row
  // leads back to the menu itself.
  std::vector<AxElemento> voci;
  voci.reserve(kCentomila + 1);
  for (int i = 0; i < kCentomila; ++i) voci.push_back(ax_.Nuovo("AXMenuBarItem", "Voce " + std::to_string(i)));
  const AxElemento menu = Gruppo("AXMenu", "");
  const AxElemento riga = ax_.Nuovo("AXMenuItem", "Attiva audio");
  ax_.Imposta(riga, "AXEnabled", AxValore(true));
  ax_.ImpostaFigli(menu, {menu, riga});
  voci.push_back(Gruppo("AXMenuBarItem", "Riunione", {menu}));
  Barra(std::move(voci));

  EXPECT_EQ(Menu(), std::optional<bool>(true));
}

TEST_F(AlberoOstileTest, HungWindowsStopAtTheDeadline) {
  // Ten windows of a hung client: every call on each waits the whole
  // messaging timeout (0.3 s). A reading must still end about when its
  // half second is over (at most one call late), not after every window's
  // title has been waited for.
  std::vector<AxElemento> finestre;
  for (int i = 0; i < 10; ++i) {
    AxElemento f = Gruppo("AXWindow", "Finestra " + std::to_string(i),
                          {Scheda("Kay Dunn, Computer audio muted")});
    ax_.Ritarda(f, 0.3);
    finestre.push_back(f);
  }
  Finestre(finestre);
  const double inizio = ax_.Tempo().Adesso();

  Schede();

  EXPECT_LE(ax_.Tempo().Adesso() - inizio, kDurataLettura + 0.3 + 1e-9)
      << "the reading ran past its deadline by more than one call";
}

TEST(SchedaOstileTest, MegabyteTileTextsAreReadOrRejectedWithoutHarm) {
  const std::string mega(1 << 20, 'a');
  std::string nonUtf8(1 << 20, '\xff');
  std::string nonUtf8Nome = nonUtf8 + ", Audio computer disattivato";
  struct Caso {
    const char* nome;
    std::string testo;
    bool scheda;  // whether it is a tile at all
  } casi[] = {
      {"a megabyte of letters, no state", mega, false},
      {"a megabyte name with a state", mega + ", Audio computer disattivato", true},
      {"a megabyte of commas without blanks", std::string(1 << 20, ','), false},
      {"half a million empty parts, then a state",
       [] {
         std::string t;
         for (int i = 0; i < (1 << 19); ++i) t += "x, ";
         return t + "Audio computer disattivato";
       }(),
       true},
      {"a megabyte of invalid UTF-8", nonUtf8, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::optional<vedettino::Scheda> s = leggiScheda(c.testo);
    EXPECT_EQ(s.has_value(), c.scheda);
    if (s) {
      EXPECT_TRUE(s->muto);
    }
  }
  // Invalid UTF-8 in front of a state: either no tile or a tile with a name
  // of bounded size; never a crash (the sanitizer build checks the reads).
  const std::optional<vedettino::Scheda> s = leggiScheda(nonUtf8Nome);
  if (s) {
    EXPECT_LE(s->nome.size(), nonUtf8Nome.size() * 3);
  }
}

}  // namespace
}  // namespace vedettino
