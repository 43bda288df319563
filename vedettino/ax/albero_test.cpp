/*
 * Tests the tree readers against simmac::AxInMemoria, an in-memory tree with a simulated clock,
 * injected errors (Guasta), delays (Ritarda) and call counters. The fixture builds one application
 * element. Each Finestra call adds a window to the application's window list, and each
 * BarraConVoci call replaces its menu bar. Scadenza runs on the same simulated clock, so Apri,
 * Avanza and Ritarda decide exactly where the deadline falls.
 */
#include "ax/albero.h"

#include <gtest/gtest.h>

#include "simmac/ax_in_memoria.h"

namespace vedettino {

// googletest looks up PrintTo to show Scheda values in failure messages.
void PrintTo(const Scheda& s, std::ostream* os);

namespace {

using piattaforma::AxElemento;
using piattaforma::AxValore;

class AlberoTest : public ::testing::Test {
 protected:
  AxElemento Voce(const std::string& ruolo, const AxValore& titolo,
                  std::vector<AxElemento> figli = {}) {
    AxElemento e = ax_.Nuovo(ruolo);
    ax_.Imposta(e, "AXTitle", titolo);
    ax_.ImpostaFigli(e, figli);
    return e;
  }
  // Defaults to the tab-group role, the only role the walk turns into tiles.
  AxElemento Scheda(const std::string& descrizione, const std::string& ruolo = "AXTabGroup") {
    return ax_.Nuovo(ruolo, "", descrizione);
  }
  // Rewrites the application's window list with every window made so far, so windows pile up
  // within a test.
  AxElemento Finestra(const std::string& titolo, std::vector<AxElemento> figli) {
    AxElemento f = Voce("AXWindow", titolo, std::move(figli));
    finestre_.emplace_back(f);
    ax_.Imposta(app_, "AXWindows", finestre_);
    return f;
  }
  // A menu bar with one meeting item holding `voci`.
  AxElemento BarraConVoci(const std::string& titoloMenu, std::vector<AxElemento> voci) {
    AxElemento menu = Voce("AXMenu", "", std::move(voci));
    AxElemento barra =
        Voce("AXMenuBar", "", {Voce("AXMenuBarItem", "Apple"), Voce("AXMenuBarItem", titoloMenu, {menu})});
    ax_.Imposta(app_, "AXMenuBar", barra);
    return barra;
  }
  // Passing nullopt leaves AXEnabled unset, so it cannot be read.
  AxElemento Riga(const std::string& titolo, std::optional<AxValore> abilitato = AxValore(true)) {
    AxElemento e = Voce("AXMenuItem", titolo);
    if (abilitato) ax_.Imposta(e, "AXEnabled", *abilitato);
    return e;
  }
  std::optional<bool> Menu() { return menuMuto(ax_, app_, scadenza_); }
  std::vector<vedettino::Scheda> Schede() { return leggiSchede(ax_, app_, scadenza_); }
  // A chain of `n` groups below `cima`; returns the last.
  AxElemento Catena(AxElemento cima, int n) {
    for (int i = 0; i < n; ++i) {
      AxElemento g = ax_.Nuovo("AXGroup");
      ax_.AggiungiFiglio(cima, g);
      cima = g;
    }
    return cima;
  }

  simmac::AxInMemoria ax_;
  // Declared after ax_ because it uses ax_'s clock, and members are built in declaration order.
  Scadenza scadenza_{ax_.Tempo()};
  AxElemento app_ = ax_.Nuovo("AXApplication");
  AxValore::Lista finestre_;
};

// Rows are matched after trimming and lowercasing, including a no-break space. Only whole titles
// match, and the first matching row wins even when a later row disagrees.
TEST_F(AlberoTest, MenuAudioItem) {
  struct Caso {
    const char* nome;
    std::string menu;
    std::vector<std::pair<std::string, std::optional<AxValore>>> righe;
    std::optional<bool> atteso;
  } casi[] = {
      {"live, Italian", "Riunione", {{"Avvia video", true}, {"Disattiva audio", true}}, false},
      {"muted, Italian", "Riunione", {{"Attiva audio", true}}, true},
      {"muted but disabled", "Riunione", {{"Attiva audio", false}}, std::nullopt},
      {"muted, enabled unreadable", "Riunione", {{"Attiva audio", std::nullopt}}, std::nullopt},
      {"muted, enabled not a boolean", "Riunione", {{"Attiva audio", AxValore("true")}}, std::nullopt},
      {"live needs no enabled", "Riunione", {{"Disattiva audio", std::nullopt}}, false},
      {"live, English", "Meeting", {{"Mute audio", true}}, false},
      {"muted, English", "Meeting", {{"Unmute audio", true}}, true},
      {"titles trimmed and lowercased", " RIUNIONE\n", {{"\u00a0 Disattiva AUDIO\r\n", true}}, false},
      {"first matching entry decides", "Riunione", {{"Attiva audio", true}, {"Disattiva audio", true}}, true},
      {"no meeting item", "Finestra", {{"Disattiva audio", true}}, std::nullopt},
      {"no audio entry", "Riunione", {{"Avvia video", true}}, std::nullopt},
      {"phrase inside a longer title", "Riunione", {{"Disattiva audio per tutti", true}}, std::nullopt},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    std::vector<AxElemento> righe;
    for (const auto& [t, abil] : c.righe) righe.push_back(Riga(t, abil));
    BarraConVoci(c.menu, righe);
    EXPECT_EQ(Menu(), c.atteso);
  }
}

// A missing bar, a bar that is not an element, and a bar whose children fail all give absent. The
// three-item bar then shows that the search goes on past items with no audio row or a numeric
// title.
TEST_F(AlberoTest, MenuMissingPiecesGiveNothing) {
  EXPECT_EQ(Menu(), std::nullopt);  // no menu bar
  ax_.Imposta(app_, "AXMenuBar", AxValore("non un elemento"));
  EXPECT_EQ(Menu(), std::nullopt);
  AxElemento barra = BarraConVoci("Riunione", {Riga("Disattiva audio")});
  ax_.Guasta(barra, "AXChildren", piattaforma::kAXErrorCannotComplete);
  EXPECT_EQ(Menu(), std::nullopt);
  // A second meeting item is looked at when the first has no audio entry;
  // a title that is not a text is no title.
  AxElemento senza = Voce("AXMenuBarItem", "Riunione", {Voce("AXMenu", "", {Riga("Avvia video")})});
  AxElemento numero = Voce("AXMenuBarItem", 3.0, {Voce("AXMenu", "", {Riga("Attiva audio")})});
  AxElemento giusta = Voce("AXMenuBarItem", "Meeting", {Voce("AXMenu", "", {Riga("Mute audio")})});
  ax_.Imposta(app_, "AXMenuBar", Voce("AXMenuBar", "", {senza, numero, giusta}));
  EXPECT_EQ(Menu(), false);
}

TEST_F(AlberoTest, MenuStopsAtTheDeadline) {
  AxElemento riga = Riga("Attiva audio");
  BarraConVoci("Riunione", {Riga("Avvia video"), riga});
  // A 0.5 s deadline. Advancing the clock 0.6 s passes it before any item is read.
  scadenza_.Apri(0.5);
  EXPECT_EQ(Menu(), true);
  ax_.Tempo().Avanza(0.6);
  EXPECT_EQ(Menu(), std::nullopt);  // passed before the first item
  // Passing while the entries are read: the entry before is slow.
  scadenza_.Apri(0.5);
  AxElemento lenta = Riga("Avvia video");
  // Reading this row takes 0.6 s, so the deadline passes before the unmute row is reached. After
  // Chiudi the same slow tree is read through to the unmute row.
  ax_.Ritarda(lenta, 0.6);
  BarraConVoci("Riunione", {lenta, riga});
  EXPECT_EQ(Menu(), std::nullopt);
  scadenza_.Chiudi();
  EXPECT_EQ(Menu(), true);
}

TEST_F(AlberoTest, TilesOnlyFromTabGroups) {
  Finestra("Riunione Zoom",
           {Scheda("Elvio Tarcisio, Audio computer disattivato"),
            Scheda("Oreste Vallini, Audio computer attivato", "AXGroup"),
            Scheda("Nives Carboni, Video attivato"),
            Scheda("Kay Dunn, Computer audio unmuted")});
  // Oreste's tile has the AXGroup role and Nives's text has no audio part, so only two tiles
  // remain, with their names lowercased.
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"elvio tarcisio", true}, {"kay dunn", false}}));
}

TEST_F(AlberoTest, TilesDownToDepthFourOnly) {
  AxElemento f = Finestra("Riunione", {});
  // The chain gives depths 1 to 3, so the first tile sits at depth 4 and is read. The second tile,
  // below another group, sits at depth 5 and is never queued.
  AxElemento a3 = Catena(f, 3);
  ax_.AggiungiFiglio(a3, Scheda("Elvio Tarcisio, Audio computer attivato"));  // depth 4
  AxElemento a4 = Catena(a3, 1);
  ax_.AggiungiFiglio(a4, Scheda("Oreste Vallini, Audio computer attivato"));  // depth 5
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"elvio tarcisio", false}}));
}

TEST_F(AlberoTest, TilesWithinTheNodeLimitOnly) {
  std::vector<AxElemento> figli;
  for (int i = 0; i < 300; ++i) figli.push_back(ax_.Nuovo("AXButton"));
  // The queue holds the window and 249 children: index 248 is the last.
  figli[248] = Scheda("Elvio Tarcisio, Audio computer attivato");
  figli[249] = Scheda("Oreste Vallini, Audio computer attivato");
  Finestra("Riunione", figli);
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"elvio tarcisio", false}}));
  EXPECT_EQ(ax_.Chiamate("CopyMultipleAttributeValues"), MAX_NODI_PER_FINESTRA);
  EXPECT_EQ(ax_.LettureDi(figli[260]), 0);
}

TEST_F(AlberoTest, EachElementOncePerWindowWhateverThePath) {
  AxElemento scheda = Scheda("Elvio Tarcisio, Audio computer attivato");
  AxElemento a = ax_.Nuovo("AXGroup");
  AxElemento b = ax_.Nuovo("AXGroup");
  ax_.ImpostaFigli(a, {scheda, b});
  // With a and b holding each other and the tile, the tile is still read once: one multiple read
  // plus one children read.
  ax_.ImpostaFigli(b, {scheda, a});  // a cycle
  Finestra("Riunione", {a, b});
  EXPECT_EQ(Schede().size(), 1u);
  EXPECT_EQ(ax_.LettureDi(scheda), 2);  // one multiple read, one children read
  // Another window holding the same tile sees it again.
  ax_.AzzeraChiamate();
  // The second window's walk has its own visited set, and the first window is still listed, so the
  // tile is found twice.
  Finestra("", {scheda});
  EXPECT_EQ(Schede().size(), 2u);
}

TEST_F(AlberoTest, MeetingWindowsFirst) {
  Finestra("", {Scheda("Oreste Vallini, Audio computer attivato")});
  Finestra("Zoom Webinar", {Scheda("Elvio Tarcisio, Audio computer attivato")});
  AxElemento strana = Finestra("x", {Scheda("Nives Carboni, Audio computer attivato")});
  // A numeric title counts as no meeting word. The webinar window comes first, then the others in
  // the order they were listed.
  ax_.Imposta(strana, "AXTitle", 12.0);  // not a text: not a meeting window
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"elvio tarcisio", false},
                                                      {"oreste vallini", false},
                                                      {"nives carboni", false}}));
}

TEST_F(AlberoTest, DeadlineMidSecondWindowKeepsWhatWasFound) {
  Finestra("Riunione", {Scheda("Elvio Tarcisio, Audio computer attivato")});
  AxElemento lenta = Scheda("Oreste Vallini, Audio computer attivato");
  // Reading Oreste's tile takes 0.6 s, passing the 0.5 s deadline. That read finishes and is kept,
  // but the check before the next node ends the walk, so Nives is missing.
  ax_.Ritarda(lenta, 0.6);
  Finestra("Chat", {lenta, Scheda("Nives Carboni, Audio computer attivato")});
  scadenza_.Apri(0.5);
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"elvio tarcisio", false},
                                                      {"oreste vallini", false}}));
}

TEST_F(AlberoTest, HungWindowTitlesStopAtTheDeadline) {
  for (int i = 0; i < 10; ++i) {
    AxElemento f = Finestra("Finestra " + std::to_string(i),
                            {Scheda("Kay Dunn, Computer audio muted")});
    ax_.Ritarda(f, 0.3);  // every call waits the whole messaging timeout
  }
  double inizio = ax_.Tempo().Adesso();
  scadenza_.Apri(0.5);
  EXPECT_TRUE(Schede().empty());
  // Two titles read (0.6 s), then the deadline stops the reading.
  EXPECT_NEAR(ax_.Tempo().Adesso() - inizio, 0.6, 1e-9);
}

TEST_F(AlberoTest, FailedReadsCountAsMissing) {
  AxElemento rotto = ax_.Nuovo("AXGroup");
  ax_.AggiungiFiglio(rotto, Scheda("Elvio Tarcisio, Audio computer attivato"));
  // Every read of this group fails, so neither its tile check nor its children happen.
  ax_.Guasta(rotto, "", piattaforma::kAXErrorCannotComplete);  // its children are not fetched
  AxElemento senzaDescrizione = ax_.Nuovo("AXTabGroup");
  // With no description the node gives no tile, but its children are still walked, which is how
  // Oreste is found.
  ax_.Guasta(senzaDescrizione, "AXDescription", piattaforma::kAXErrorNoValue);
  ax_.AggiungiFiglio(senzaDescrizione, Scheda("Oreste Vallini, Audio computer attivato"));
  AxElemento numerica = ax_.Nuovo("AXTabGroup");
  ax_.Imposta(numerica, "AXDescription", 7.0);
  AxElemento figliStrani = ax_.Nuovo("AXGroup");
  // A child list that holds a non-element is dropped whole, so Nives's tile is never reached.
  ax_.Imposta(figliStrani, "AXChildren",
              AxValore::Lista{AxValore(Scheda("Nives Carboni, Audio computer attivato")),
                              AxValore("non un elemento")});
  Finestra("Riunione", {rotto, senzaDescrizione, numerica, figliStrani});
  EXPECT_EQ(Schede(), (std::vector<vedettino::Scheda>{{"oreste vallini", false}}));

  // Window lists that are not a list, or that fail to read, both give no tiles.
  ax_.Imposta(app_, "AXWindows", AxValore("niente"));
  EXPECT_TRUE(Schede().empty());
  ax_.Guasta(app_, "AXWindows", piattaforma::kAXErrorCannotComplete);
  EXPECT_TRUE(Schede().empty());
}

TEST_F(AlberoTest, TitleHelpers) {
  AxElemento e = ax_.Nuovo();
  EXPECT_EQ(titolo(ax_, e), "");
  ax_.Imposta(e, "AXTitle", AxValore("  Attiva AUDIO\n"));
  EXPECT_EQ(titolo(ax_, e), "attiva audio");
  // A child list holding a boolean is rejected whole, even though its first member is an element.
  ax_.Imposta(e, "AXChildren", AxValore::Lista{AxValore(e), AxValore(true)});
  EXPECT_TRUE(figli(ax_, e).empty());
}

}  // namespace
}  // namespace vedettino
