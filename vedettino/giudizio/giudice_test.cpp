/*
 * Tests for Giudice that feed it scripted sequences of cycles and check both the verdict and the
 * learned state through its accessors. Gira replays a list of Giro values on one judge and keeps
 * only the last verdict. ImparaIo brings a judge to a known starting point: one learned tile and
 * one confirmation. The cases cover the verdict table, the learning window, the push-to-talk
 * protection, the contradiction limit and the end-of-meeting reset, often with one case on each
 * side of a limit.
 */
#include "giudizio/giudice.h"

#include <gtest/gtest.h>

namespace vedettino {

// Lets gtest print a Verdetto as (stato, fonte) in failure messages; it is found by
// argument-dependent lookup because it sits in namespace vedettino.
void PrintTo(const Verdetto& v, std::ostream* os) { *os << "(" << v.stato << ", " << v.fonte << ")"; }

namespace {

using Menu = std::optional<bool>;
// The menu reading "not readable", as opposed to true (muted) or false (live).
constexpr Menu kNiente = std::nullopt;

// One cycle's input; within a sequence t must not decrease, because giro requires a monotonic
// clock.
struct Giro {
  Menu menu;
  std::vector<Scheda> schede;
  double t;
};

// Names are already lowercased, as leggiScheda would return them; "elvio tarcisio" is the tile the
// tests expect the judge to learn as the user's.
Scheda Io(bool muto) { return {"elvio tarcisio", muto}; }
Scheda Oreste(bool muto) { return {"oreste vallini", muto}; }
Scheda Nives(bool muto) { return {"nives carboni", muto}; }

// Every cycle goes to the same judge, so state carries over from one to the next; only the final
// verdict is returned.
Verdetto Gira(Giudice& g, const std::vector<Giro>& giri) {
  Verdetto v;
  for (const Giro& x : giri) v = g.giro(x.menu, x.schede, x.t);
  return v;
}

// Learns "elvio tarcisio" once (conferme 1) with Oreste live beside it; the
// last cycle is at 2.5.
void ImparaIo(Giudice& g) {
  // The menu turns muted at 1.0 and only Io's tile turns muted at 1.1, 0.1 s later, within
  // FINESTRA_APPRENDIMENTO; by 2.5 that menu change is 1.5 s old, old enough to be used.
  Gira(g, {{false, {Io(false), Oreste(false)}, 0},
           {true, {Io(false), Oreste(false)}, 1.0},
           {true, {Io(true), Oreste(false)}, 1.1},
           {true, {Io(true), Oreste(false)}, 2.5}});
  ASSERT_EQ(g.mioNome(), "elvio tarcisio");
  ASSERT_EQ(g.conferme(), 1);
}

struct CasoVerdetto {
  const char* nome;
  std::vector<Giro> giri;
  Verdetto atteso;
};

// Each case gets a fresh Giudice, so no learned tile or open protection window leaks from one case
// into the next.
TEST(Giudice, VerdictTable) {
  const CasoVerdetto casi[] = {
      {"live menu, no tiles", {{false, {}, 0}}, {"attivo", "menù"}},
      {"live menu, single muted tile", {{false, {Io(true)}, 0}}, {"attivo", "menù"}},
      {"live menu, single live tile", {{false, {Io(false)}, 0}}, {"attivo", "menù+unica scheda"}},
      {"muted menu, single live tile", {{true, {Io(false)}, 0}}, {"attivo", "unica scheda"}},
      {"no menu, single live tile", {{kNiente, {Io(false)}, 0}}, {"attivo", "unica scheda"}},
      {"no menu, two tiles", {{kNiente, {Io(false), Oreste(true)}, 0}},
       {"sconosciuto", "nessuna fonte certa"}},
      {"muted menu, single muted tile", {{true, {Io(true)}, 0}}, {"muto", "menù+unica scheda"}},
      {"muted menu, two muted tiles", {{true, {Io(true), Oreste(true)}, 0}}, {"muto", "menù"}},
      {"muted menu, another tile just came live",
       {{true, {Io(true), Oreste(true)}, 0}, {true, {Io(true), Oreste(false)}, 1.0}},
       {"sconosciuto", "una scheda si è riattivata: forse sei tu"}},
      {"protection still holds at exactly 3 s",
       {{true, {Io(true), Oreste(true)}, 0},
        {true, {Io(true), Oreste(false)}, 1.0},
        {true, {Io(true), Oreste(false)}, 4.0}},
       {"sconosciuto", "una scheda si è riattivata: forse sei tu"}},
      {"protection is over after 3 s",
       {{true, {Io(true), Oreste(true)}, 0},
        {true, {Io(true), Oreste(false)}, 1.0},
        {true, {Io(true), Oreste(false)}, 4.1}},
       {"muto", "menù"}},
      {"protection ends when the tile leaves",
       {{true, {Io(true), Oreste(true)}, 0},
        {true, {Io(true), Oreste(false)}, 1.0},
        {true, {Io(true)}, 1.1}},
       {"muto", "menù+unica scheda"}},
      {"a name shown twice is muted only when every copy is",
       {{true, {Io(true), Io(false)}, 0}}, {"attivo", "unica scheda"}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    Giudice g;
    EXPECT_EQ(Gira(g, c.giri), c.atteso);
  }
}

TEST(Giudice, LearnedTileSourcesAndConfirmation) {
  Giudice g;
  ImparaIo(g);
  EXPECT_EQ(g.giro(true, {Io(true), Oreste(false)}, 2.6), (Verdetto{"muto", "menù+scheda in prova"}));
  // Before confirmation another tile coming live blocks "muto".
  EXPECT_EQ(g.giro(true, {Io(true), Oreste(true)}, 2.7).stato, "muto");
  // Oreste going live at 2.8 blocks "muto" while "elvio tarcisio" has only one confirmation.
  EXPECT_EQ(g.giro(true, {Io(true), Oreste(false)}, 2.8).stato, "sconosciuto");
  // At 4.9 the learned tile turns live while the menu still says muted, and the verdict follows
  // the tile.
  EXPECT_EQ(g.giro(true, {Io(false), Oreste(false)}, 4.9), (Verdetto{"attivo", "scheda in prova"}));
  EXPECT_EQ(g.giro(false, {Io(false), Oreste(false)}, 5.0), (Verdetto{"attivo", "menù+scheda in prova"}));
  // The menu change at 5.0 and my tile's at 4.9 match (Oreste's at 2.8 is
  // too far): confirmed.
  EXPECT_EQ(g.giro(false, {Io(false), Oreste(false)}, 5.9).fonte, "menù+scheda");
  EXPECT_EQ(g.conferme(), 2);
  // Learned but not on screen: no tile opinion.
  EXPECT_EQ(g.giro(true, {Oreste(true)}, 7.0), (Verdetto{"muto", "menù"}));
}

TEST(Giudice, LearningUsesAMenuChangeOnlyOnceItIsOldEnough) {
  Giudice g;
  Gira(g, {{false, {Io(false), Oreste(false)}, 0},
           {true, {Io(true), Oreste(false)}, 1.0},
           {true, {Io(true), Oreste(false)}, 1.7}});
  // At 1.9 the menu change at 1.0 is 0.9 s old, past 0.8, and it pairs with the tile change at
  // 1.0.
  EXPECT_FALSE(g.mioNome());  // 0.7 s old: kept for later
  g.giro(true, {Io(true), Oreste(false)}, 1.9);
  EXPECT_EQ(g.mioNome(), "elvio tarcisio");
}

TEST(Giudice, TileChangesMatchOnlyWithinTheWindow) {
  struct Caso {
    double tScheda;
    bool imparato;
  } casi[] = {{1.7, true}, {0.3, true}, {1.9, false}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.tScheda);
    Giudice g;
    std::vector<Giro> giri = {{false, {Io(false), Oreste(false)}, 0},
                              {kNiente, {Io(false), Oreste(false)}, 0.2}};
    // The tile turns muted at tScheda, the menu at 1.0.
    if (c.tScheda < 1.0) giri.push_back({kNiente, {Io(true), Oreste(false)}, c.tScheda});
    // When the tile changed before the menu, it is already muted at 1.0.
    giri.push_back({true, {Io(c.tScheda < 1.0), Oreste(false)}, 1.0});
    if (c.tScheda > 1.0) giri.push_back({true, {Io(true), Oreste(false)}, c.tScheda});
    // The cycle at 3.0 lets the menu change at 1.0 grow old enough to be used.
    giri.push_back({true, {Io(true), Oreste(false)}, 3.0});
    Gira(g, giri);
    EXPECT_EQ(g.mioNome().has_value(), c.imparato);
  }
}

TEST(Giudice, AbsentMenuReadingIsNotAChange) {
  Giudice g;
  // Muted, unreadable, then live: one change, true → false, which my tile
  // matched.
  Gira(g, {{true, {Io(true), Oreste(false)}, 0},
           {kNiente, {Io(true), Oreste(false)}, 0.5},
           {false, {Io(false), Oreste(false)}, 1.0},
           {false, {Io(false), Oreste(false)}, 2.0}});
  EXPECT_EQ(g.mioNome(), "elvio tarcisio");
}

TEST(Giudice, DisagreeingCopiesTeachNothing) {
  Giudice g;
  Gira(g, {{false, {Io(false), Io(false), Oreste(false)}, 0},
           {true, {Io(true), Io(false), Oreste(false)}, 1.0},   // only one copy muted
           {true, {Io(true), Io(true), Oreste(false)}, 1.1},    // both: a change...
           {true, {Io(true), Io(true), Oreste(false)}, 2.0}});
  // ...but the first one was not agreed on, so only the change at 1.1
  // counts, and it teaches my name.
  EXPECT_EQ(g.mioNome(), "elvio tarcisio");
  // The same start as the first judge, but the second copy never turns muted, so no agreed change
  // ever happens.
  Giudice h;
  Gira(h, {{false, {Io(false), Io(false), Oreste(false)}, 0},
           {true, {Io(true), Io(false), Oreste(false)}, 1.0},
           {true, {Io(true), Io(false), Oreste(false)}, 2.0}});
  EXPECT_FALSE(h.mioNome());
}

TEST(Giudice, ContradictionWithALiveMenuForgetsAfterMoreThanOneAndAHalfSeconds) {
  // The contradiction starts at 2.5. At 4.0 it has lasted exactly 1.5 s and the name stays; at 4.1
  // it has lasted 1.6 s and the name is forgotten.
  for (double fine : {4.0, 4.1}) {
    SCOPED_TRACE(fine);
    Giudice g;
    ImparaIo(g);
    g.giro(false, {Io(true), Oreste(false)}, 2.5);
    EXPECT_EQ(g.contraddizioneDal(), 2.5);
    g.giro(false, {Io(true), Oreste(false)}, fine);
    EXPECT_EQ(g.mioNome().has_value(), fine - 2.5 <= Giudice::CONTRADDIZIONE_MAX);
  }
  // An interruption starts the count again.
  Giudice g;
  ImparaIo(g);
  // At 3.0 the tile agrees with the live menu, which ends the contradiction; it restarts at 3.5
  // and is only 1.0 s old at 4.5.
  Gira(g, {{false, {Io(true), Oreste(false)}, 2.6},
           {false, {Io(false), Oreste(false)}, 3.0},
           {false, {Io(true), Oreste(false)}, 3.5},
           {false, {Io(true), Oreste(false)}, 4.5}});
  EXPECT_EQ(g.mioNome(), "elvio tarcisio");
  EXPECT_EQ(g.contraddizioneDal(), 3.5);
}

TEST(Giudice, EndOfMeetingNeedsMoreThanTenSecondsOfAbsence) {
  // The absence starts at 3.0: 13.0 is exactly 10 s later and keeps the state, while 13.01 is past
  // FINE_RIUNIONE.
  for (double fine : {13.0, 13.01}) {
    SCOPED_TRACE(fine);
    Giudice g;
    ImparaIo(g);
    Gira(g, {{kNiente, {}, 3.0}, {kNiente, {}, fine}});
    EXPECT_EQ(g.mioNome().has_value(), fine == 13.0);
    if (fine != 13.0) {
      EXPECT_EQ(g.conferme(), 0);
      EXPECT_EQ(g.assenteDal(), fine);  // the next reset needs another full wait
      // The first menu reading after the reset is not a change.
      Gira(g, {{false, {Io(false)}, 14.0}, {true, {Io(true)}, 14.1}, {true, {Io(true)}, 15.0}});
      EXPECT_EQ(g.mioNome(), "elvio tarcisio");
    }
  }
  // Any reading in between starts the absence afresh.
  Giudice g;
  ImparaIo(g);
  // Nives's tile at 8.0 counts as something shown and ends the absence; it restarts at 9.0, and
  // 18.0 is only 9 s later.
  Gira(g, {{kNiente, {}, 3.0}, {kNiente, {Nives(true)}, 8.0}, {kNiente, {}, 9.0}, {kNiente, {}, 18.0}});
  EXPECT_EQ(g.mioNome(), "elvio tarcisio");
}

}  // namespace
}  // namespace vedettino
