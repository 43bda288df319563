/*
 * Drives Vedetta against simmac's in-memory Mac and its clock, so expected times are exact sums of
 * pauses and read delays. The fixture builds a Zoom app with a Riunione menu holding the audio
 * item, and an empty meeting window. Tests start Zoom, retitle the item and swap the tiles, then
 * check single readings or the polling loop. In the loop tests, each parent-id query runs a
 * callback that scripts changes between cycles and ends the loop by answering another parent.
 */
#include "processo/vedetta.h"

#include <gtest/gtest.h>

#include "processi_finti.h"
#include "simmac/ax_in_memoria.h"

namespace vedettino {

// Declared for GoogleTest, which uses it to print a Verdetto in failure messages.
void PrintTo(const Verdetto& v, std::ostream* os);

namespace {

using piattaforma::AxElemento;
using piattaforma::AxValore;

// A Zoom in a meeting on the in-memory Mac, whose audio item and tiles the
// test changes in place.
class VedettaTest : public ::testing::Test {
 protected:
  // Zoom stays absent until AvviaZoom registers this tree.
  void SetUp() override {
    app_ = ax_.Nuovo("AXApplication", "zoom.us");
    voceAudio_ = ax_.Nuovo("AXMenuItem", "Disattiva audio");
    ax_.Imposta(voceAudio_, "AXEnabled", true);
    AxElemento menu = ax_.Nuovo("AXMenu");
    ax_.ImpostaFigli(menu, {voceAudio_});
    AxElemento riunione = ax_.Nuovo("AXMenuBarItem", "Riunione");
    ax_.ImpostaFigli(riunione, {menu});
    AxElemento barra = ax_.Nuovo("AXMenuBar");
    ax_.ImpostaFigli(barra, {riunione});
    ax_.Imposta(app_, "AXMenuBar", barra);
    finestra_ = ax_.Nuovo("AXWindow", "Riunione Zoom");
    ax_.ImpostaFigli(finestra_, {});
    ax_.Imposta(app_, "AXWindows", AxValore::Lista{AxValore(finestra_)});
  }

  void AvviaZoom() { ax_.Avvia(ZOOM_BUNDLE, 4242, app_); }
  void MenuMuto(bool muto) { ax_.Imposta(voceAudio_, "AXTitle", muto ? "Attiva audio" : "Disattiva audio"); }
  // Replaces the window's children with one AXTabGroup per text.
  void Schede(const std::vector<std::string>& descrizioni) {
    std::vector<AxElemento> schede;
    for (const auto& d : descrizioni) schede.push_back(ax_.Nuovo("AXTabGroup", "", d));
    ax_.ImpostaFigli(finestra_, schede);
  }

  // Runs the polling loop; `ogniGiro(n)` is called after the n-th cycle's
  // print (from 0; -1 for the loop's reading at start) and gives the parent
  // id the loop sees.
  int Sorveglia(const std::function<std::int32_t(int)>& ogniGiro) {
    int n = -1;
    // Post-increment: the loop's first query, made before any cycle, sees -1.
    processi_.rispostaPadre = [&] { return ogniGiro(n++); };
    return vedetta_.Sorveglia(processi_);
  }

  simmac::AxInMemoria ax_;
  piattaforma::ProcessiFinti processi_;
  AxElemento app_, voceAudio_, finestra_;
  std::vector<std::pair<double, std::string>> righe_;
  // Declared after ax_ and righe_, so both exist when the constructor sets the timeout and when
  // lines arrive; each line is stamped with the in-memory clock's time.
  Vedetta vedetta_{ax_, ax_.Tempo(), [this](std::string_view r) {
                     righe_.emplace_back(ax_.Tempo().Adesso(), std::string(r));
                   }};
};

TEST_F(VedettaTest, ZoomAbsentOrNotTrustedLeavesTheJudgeAlone) {
  EXPECT_FLOAT_EQ(ax_.TimeoutDi(ax_.CreateSystemWide()), kTimeoutMessaggi);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"zoom_assente", ""}));
  AvviaZoom();
  ax_.ImpostaAffidabile(false);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"permesso_mancante", ""}));
  // Both early returns come before the app element is created.
  EXPECT_EQ(ax_.Chiamate("CreateApplication"), 0);
  EXPECT_FALSE(vedetta_.giudice().assenteDal());  // never consulted

  ax_.ImpostaAffidabile(true);
  Schede({"Elvio Tarcisio, Audio computer attivato"});
  // Menu and the one tile agree, so the verdict names both sources.
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"attivo", "menù+unica scheda"}));
  EXPECT_FLOAT_EQ(ax_.TimeoutDi(app_), kTimeoutMessaggi);
  MenuMuto(true);
  Schede({"Elvio Tarcisio, Audio computer disattivato"});
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"muto", "menù+unica scheda"}));
}

TEST_F(VedettaTest, ReadsRefusedWhileTrustedMeanThePermissionIsMissing) {
  AvviaZoom();
  Schede({"Elvio Tarcisio, Audio computer attivato"});
  // Reads now fail while the trust check still says yes.
  ax_.ImpostaRifiutato(true);
  ASSERT_TRUE(ax_.IsProcessTrusted());
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"permesso_mancante", ""}));
  EXPECT_FALSE(vedetta_.giudice().assenteDal());  // never consulted

  // Refused on the tiles alone, or refused and slow: still the permission.
  ax_.ImpostaRifiutato(false);
  // Only the window's reads are refused; the menu still reads.
  ax_.Guasta(finestra_, "", piattaforma::kAXErrorAPIDisabled);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"permesso_mancante", ""}));
  // 0.6 s is past GIRO_MAX, but the refusal check comes first in statoAdesso.
  ax_.Ritarda(finestra_, 0.6);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"permesso_mancante", ""}));
  EXPECT_FALSE(vedetta_.giudice().assenteDal());

  // Other failures are not the permission, and a refusal does not outlive
  // its cycle.
  ax_.Ritarda(finestra_, 0);
  // A failure other than the refusal: the tiles are lost and the menu alone decides.
  ax_.Guasta(finestra_, "", piattaforma::kAXErrorCannotComplete);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"attivo", "menù"}));
}

TEST_F(VedettaTest, SlowReadingIsReportedAndNotJudged) {
  AvviaZoom();
  ax_.Imposta(app_, "AXMenuBar", AxValore());  // nothing to read: the judge would count absence
  // A leaf read twice (role and description, then children).
  AxElemento lenta = ax_.Nuovo("AXStaticText");
  ax_.ImpostaFigli(finestra_, {lenta});
  // Two reads of 0.35 s make 0.7 s, over the 0.5 s budget.
  ax_.Ritarda(lenta, 0.35);
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"sconosciuto", "giro lento (0.7 s): dati vecchi"}));
  EXPECT_FALSE(vedetta_.giudice().assenteDal());
  // 2 × 0.33 = 0.66 s, printed with one decimal as 0.7.
  ax_.Ritarda(lenta, 0.33);
  EXPECT_EQ(vedetta_.statoAdesso().fonte, "giro lento (0.7 s): dati vecchi");
  // Exactly the budget is still in time.
  ax_.Ritarda(lenta, 0.25);
  // 2 × 0.25 = 0.5 s is not greater than GIRO_MAX, so the judge runs.
  EXPECT_EQ(vedetta_.statoAdesso(), (Verdetto{"sconosciuto", "nessuna fonte certa"}));
  EXPECT_TRUE(vedetta_.giudice().assenteDal());
}

TEST_F(VedettaTest, PrintsChangesAtOnceAndRepeatsAboutOnceASecond) {
  int zoomAl = 15;
  EXPECT_EQ(Sorveglia([&](int n) {
              if (n == zoomAl) AvviaZoom();
              // Parent 500 through cycle 39, then 1, init, which ends the loop.
              return n < 40 ? 500 : 1;
            }),
            0);
  ASSERT_GE(righe_.size(), 5u);
  EXPECT_EQ(righe_[0].second, "{\"fonte\":\"\",\"stato\":\"zoom_assente\"}");
  double inizio = righe_[0].first;
  size_t primaDiZoom = 0;
  for (size_t i = 0; i < righe_.size(); ++i) {
    if (righe_[i].second.find("zoom_assente") != std::string::npos) primaDiZoom = i;
    // Repeated lines are heartbeats: the first cycle at least kBattito after the last print, so at
    // most one pause later.
    if (i > 0 && righe_[i].second == righe_[i - 1].second) {
      double passo = righe_[i].first - righe_[i - 1].first;
      EXPECT_GE(passo, 1.0 - 1e-9);
      EXPECT_LE(passo, 1.1 + 1e-9);
    }
  }
  // Zoom started after cycle 15: the next cycle prints the new state.
  ASSERT_LT(primaDiZoom + 1, righe_.size());
  EXPECT_EQ(righe_[primaDiZoom + 1].second, "{\"fonte\":\"menù\",\"stato\":\"attivo\"}");
  // Cycle 16 runs after 16 pauses of 0.1 s, which is 1.6 s after the first line.
  EXPECT_NEAR(righe_[primaDiZoom + 1].first - inizio, (zoomAl + 1) * kPausa, 1e-6);
}

TEST_F(VedettaTest, ASourceChangeAloneWaitsForTheHeartbeat) {
  AvviaZoom();
  Schede({"Elvio Tarcisio, Audio computer attivato"});
  Sorveglia([&](int n) {
    // Only the source changes, to the menu alone; the state stays attivo, so nothing prints until
    // the heartbeat.
    if (n == 2) Schede({"Elvio Tarcisio, Audio computer disattivato"});
    return n < 12 ? 500 : 1;
  });
  // Cycles 0 to 12 span 1.2 s: the first print and one heartbeat.
  ASSERT_EQ(righe_.size(), 2u);
  EXPECT_EQ(righe_[0].second, "{\"fonte\":\"menù+unica scheda\",\"stato\":\"attivo\"}");
  EXPECT_EQ(righe_[1].second, "{\"fonte\":\"menù\",\"stato\":\"attivo\"}");
  EXPECT_GE(righe_[1].first - righe_[0].first, 1.0 - 1e-9);
}

TEST_F(VedettaTest, EndsWhenTheParentChanges) {
  struct Caso {
    const char* nome;
    std::vector<std::int32_t> genitori;
    size_t giri;
  } casi[] = {
      {"re-parented to init", {700, 700, 700, 1}, 4},
      {"adopted by a subreaper", {700, 700, 333}, 3},
      {"started with init as parent", {1}, 1},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // The first call is the loop's own reading at start.
    std::vector<std::int32_t> visti = c.genitori;
    visti.insert(visti.begin(), c.genitori.front());
    size_t i = 0;
    int giri = 0;
    double t0 = ax_.Tempo().Adesso();
    processi_.rispostaPadre = [&] {
      const std::int32_t g = visti[std::min(i, visti.size() - 1)];
      if (i++ > 0) ++giri;
      return g;
    };
    EXPECT_EQ(vedetta_.Sorveglia(processi_), 0);
    EXPECT_EQ(static_cast<size_t>(giri), c.giri);
    // The last cycle returns before its pause, so n cycles sleep n-1 times; the subreaper case
    // sees 700, 700, 333: 3 cycles, 0.2 s.
    EXPECT_NEAR(ax_.Tempo().Adesso() - t0, (c.giri - 1) * kPausa, 1e-9);
  }
}

}  // namespace
}  // namespace vedettino
