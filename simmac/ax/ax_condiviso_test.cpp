/*
 * Checks AxCondiviso, which answers the platform's accessibility calls from state that tests write
 * into a shared folder through StatoCondiviso. Each test writes a simulated Zoom, trust flags or
 * raw JSON with Scrivi, then reads the result back through the Ax interface as an element tree,
 * walking children with Giu and reading titles with Titolo. The fixture builds one AxCondiviso per
 * test over a fresh temporary folder and a manual clock. Later writes are seen by that same
 * instance without recreating it, and delays show up as exact clock advances.
 */
#include <gtest/gtest.h>

#include <functional>

#include "comune/prove/cartella_temporanea.h"
#include "piattaforma/ax.h"
#include "orologio_manuale.h"
#include "simmac/ax_condiviso.h"
#include "simmac/ax_zoom.h"
#include "simmac/stato_condiviso.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

class ProvaAxCondiviso : public ::testing::Test {
 protected:
  // The folder must exist before AxCondiviso is built over it; a failed assertion in SetUp skips
  // the test body.
  void SetUp() override {
    ASSERT_TRUE(temporanea_.Valida());
    ax_ = AxCondiviso(cartella_, orologio_);
  }

  // Opens its own StatoCondiviso on the folder the AxCondiviso reads, so changes travel through
  // the shared state and not through the Ax object; a truthy result from Aggiorna fails the test.
  void Scrivi(const std::function<void(nlohmann::json&)>& cambia) {
    StatoCondiviso stato(cartella_);
    ASSERT_FALSE(stato.Aggiorna([&](nlohmann::json& d) {
      cambia(d);
      return true;
    }));
  }

  // The element at the path of child indices below `da`.
  AxElemento Giu(AxElemento da, std::initializer_list<int> indici) {
    // A failed AXChildren read is recorded but does not stop the walk; a missing list or an index
    // past its end returns null.
    for (int i : indici) {
      AxValore v;
      EXPECT_EQ(ax_->CopyAttributeValue(da, "AXChildren", &v), kAXErrorSuccess);
      if (!v.Elenco() || i >= static_cast<int>(v.Elenco()->size())) return nullptr;
      // Each step descends one level, so {0, 1, 0} means first child, then its second child, then
      // that one's first child.
      da = *(*v.Elenco())[static_cast<size_t>(i)].Elemento();
    }
    return da;
  }

  std::string Titolo(const AxElemento& e) {
    AxValore v;
    // "?" covers both a failed read and a non-text title, so comparisons fail visibly instead of
    // dereferencing null.
    if (ax_->CopyAttributeValue(e, "AXTitle", &v) != kAXErrorSuccess || !v.Testo()) return "?";
    return *v.Testo();
  }

  // Declared before cartella_ because members initialize in declaration order and cartella_ is
  // read from it.
  comune::prove::CartellaTemporanea temporanea_{"ax-condiviso"};
  std::string cartella_ = temporanea_.Testo();
  OrologioManuale orologio_;
  std::unique_ptr<Ax> ax_;
};

// With nothing written, the folder lists no applications and reports untrusted.
TEST_F(ProvaAxCondiviso, EmptyFolderRunsNothingAndTrustsNobody) {
  EXPECT_TRUE(ax_->ApplicazioniConBundle(kZoomBundle).empty());
  EXPECT_FALSE(ax_->IsProcessTrusted());
}

TEST_F(ProvaAxCondiviso, ZoomModelReadsAsAnAccessibilityTree) {
  ZoomSimulato z;
  z.audio = ZoomSimulato::Audio::kMuto;
  z.schede = {"Elvio Tarcisio, Audio computer disattivato"};
  Scrivi([&](nlohmann::json& d) {
    ScriviZoom(d, z);
    ScriviAffidabile(d, true);
  });
  ASSERT_EQ(ax_->ApplicazioniConBundle(kZoomBundle), std::vector<AxPid>{z.pid});
  EXPECT_TRUE(ax_->IsProcessTrusted());

  AxElemento app = ax_->CreateApplication(z.pid);
  AxValore barra;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXMenuBar", &barra), kAXErrorSuccess);
  ASSERT_NE(barra.Elemento(), nullptr);
  // Menu bar child 2 is the meeting menu; path {0, 0} under it reaches the audio item, whose title
  // follows the muted state, so muted reads as the action that turns audio on.
  AxElemento riunione = Giu(*barra.Elemento(), {2});
  EXPECT_EQ(Titolo(riunione), "Riunione");
  AxElemento voce = Giu(riunione, {0, 0});
  EXPECT_EQ(Titolo(voce), "Attiva audio");
  AxValore abilitato;
  ASSERT_EQ(ax_->CopyAttributeValue(voce, "AXEnabled", &abilitato), kAXErrorSuccess);
  EXPECT_EQ(*abilitato.Booleano(), true);

  AxValore finestre;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXWindows", &finestre), kAXErrorSuccess);
  ASSERT_EQ(finestre.Elenco()->size(), 2u);
  AxElemento finestra = *(*finestre.Elenco())[0].Elemento();
  EXPECT_EQ(Titolo(finestra), "Riunione Zoom");
  AxElemento scheda = Giu(finestra, {0, 1, 0});
  std::vector<AxValore> valori;
  // One value per attribute in request order; the tab group has no title, so that slot holds
  // kAXErrorNoValue while the call itself succeeds.
  ASSERT_EQ(ax_->CopyMultipleAttributeValues(scheda, {"AXRole", "AXDescription", "AXTitle"}, &valori),
            kAXErrorSuccess);
  ASSERT_EQ(valori.size(), 3u);
  EXPECT_EQ(*valori[0].Testo(), "AXTabGroup");
  EXPECT_EQ(*valori[1].Testo(), z.schede[0]);
  EXPECT_EQ(std::get<AxErroreValore>(valori[2].dato).codice, kAXErrorNoValue);

  // Identity is the element's: the same path read twice gives equal handles.
  AxElemento ancora = Giu(finestra, {0, 1, 0});
  EXPECT_TRUE(ax_->Uguali(scheda, ancora));
  EXPECT_EQ(ax_->Hash(scheda), ax_->Hash(ancora));
  EXPECT_FALSE(ax_->Uguali(scheda, finestra));
}

// Handles taken once stay in use while the shared state changes underneath them.
TEST_F(ProvaAxCondiviso, ChangesUnderneathAreSeenAndVanishedElementsAreInvalid) {
  ZoomSimulato z;
  z.lingua = ZoomSimulato::Lingua::kInglese;
  Scrivi([&](nlohmann::json& d) {
    ScriviZoom(d, z);
    ScriviAffidabile(d, true);
  });
  AxElemento app = ax_->CreateApplication(z.pid);
  AxValore barra;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXMenuBar", &barra), kAXErrorSuccess);
  AxElemento voce = Giu(Giu(*barra.Elemento(), {2}), {0, 0});
  EXPECT_EQ(Titolo(voce), "Mute audio");

  z.audio = ZoomSimulato::Audio::kMuto;
  Scrivi([&](nlohmann::json& d) { ScriviZoom(d, z); });
  // The title is re-read through the same handle and reflects the new audio state.
  EXPECT_EQ(Titolo(voce), "Unmute audio");

  // Writing nullopt removes the Zoom model: held elements turn invalid and the bundle lookup
  // empties.
  Scrivi([&](nlohmann::json& d) { ScriviZoom(d, std::nullopt); });
  AxValore v;
  EXPECT_EQ(ax_->CopyAttributeValue(voce, "AXTitle", &v), kAXErrorInvalidUIElement);
  EXPECT_TRUE(ax_->ApplicazioniConBundle(kZoomBundle).empty());

  Scrivi([&](nlohmann::json& d) { ScriviAffidabile(d, false); });
  EXPECT_EQ(ax_->CopyAttributeValue(app, "AXTitle", &v), kAXErrorAPIDisabled);
}

TEST_F(ProvaAxCondiviso, RefusedAccessibilityReadsTrustedButFailsEveryCall) {
  ZoomSimulato z;
  Scrivi([&](nlohmann::json& d) {
    ScriviZoom(d, z);
    ScriviAffidabile(d, true);
  });
  AxElemento app = ax_->CreateApplication(z.pid);
  AxValore barra;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXMenuBar", &barra), kAXErrorSuccess);
  ASSERT_NE(barra.Elemento(), nullptr);
  AxElemento voce = Giu(*barra.Elemento(), {2});

  // With refusal set, trust on or off both report trusted and still list applications, yet single,
  // ranged and multiple reads all return kAXErrorAPIDisabled.
  for (bool affidabile : {true, false}) {
    SCOPED_TRACE(affidabile ? "trusted" : "not trusted");
    Scrivi([&](nlohmann::json& d) {
      ScriviAffidabile(d, affidabile);
      ScriviRifiutato(d, true);
    });
    EXPECT_TRUE(ax_->IsProcessTrusted());
    EXPECT_EQ(ax_->ApplicazioniConBundle(kZoomBundle), std::vector<AxPid>{z.pid});
    AxValore v;
    std::vector<AxValore> valori;
    EXPECT_EQ(ax_->CopyAttributeValue(app, "AXWindows", &v), kAXErrorAPIDisabled);
    EXPECT_EQ(ax_->CopyAttributeValue(voce, "AXTitle", &v), kAXErrorAPIDisabled);
    EXPECT_EQ(ax_->CopyAttributeValues(app, "AXWindows", 0, 5, &valori), kAXErrorAPIDisabled);
    EXPECT_EQ(ax_->CopyMultipleAttributeValues(voce, {"AXRole", "AXDescription"}, &valori),
              kAXErrorAPIDisabled);
  }

  Scrivi([&](nlohmann::json& d) {
    ScriviAffidabile(d, true);
    ScriviRifiutato(d, false);
  });
  // Clearing refusal with trust on makes the handle taken before the loop readable again.
  EXPECT_EQ(Titolo(voce), "Riunione");
}

TEST_F(ProvaAxCondiviso, SlowElementsWaitAndTimeOut) {
  ZoomSimulato z;
  // Each read of the window costs 0.2 seconds of manual clock.
  z.ritardoFinestra = 0.2;
  Scrivi([&](nlohmann::json& d) {
    ScriviZoom(d, z);
    ScriviAffidabile(d, true);
  });
  AxElemento app = ax_->CreateApplication(z.pid);
  AxValore finestre;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXWindows", &finestre), kAXErrorSuccess);
  AxElemento finestra = *(*finestre.Elenco())[0].Elemento();

  double t0 = orologio_.Adesso();
  EXPECT_EQ(Titolo(finestra), "Riunione Zoom");
  // The clock is manual, so the tolerance only absorbs floating-point error.
  EXPECT_NEAR(orologio_.Adesso() - t0, 0.2, 1e-6);

  // Slower than the messaging timeout: the call gives up at the timeout.
  ASSERT_EQ(ax_->SetMessagingTimeout(app, 0.15f), kAXErrorSuccess);
  AxValore v;
  t0 = orologio_.Adesso();
  // The timeout set on the application also governs its window: the 0.2 delay exceeds 0.15, so the
  // read stops at 0.15 with kAXErrorCannotComplete.
  EXPECT_EQ(ax_->CopyAttributeValue(finestra, "AXTitle", &v), kAXErrorCannotComplete);
  EXPECT_NEAR(orologio_.Adesso() - t0, 0.15, 1e-6);
}

TEST_F(ProvaAxCondiviso, MalformedStateReadsAsMissing) {
  Scrivi([&](nlohmann::json& d) {
    // Every field has the wrong type: a text trust flag, a text pid, a numeric title and numeric
    // children.
    d["ax"] = {{"affidabile", "sì"},
               {"applicazioni",
                {{{"bundle", kZoomBundle}, {"pid", "non un numero"}},
                 {{"bundle", kZoomBundle}, {"pid", 9}, {"elemento", {{"titolo", 5}, {"figli", 3}}}}}}};
  });
  // A non-boolean trust flag reads as untrusted; the entry with a non-numeric pid is dropped and
  // pid 9 is kept.
  EXPECT_FALSE(ax_->IsProcessTrusted());
  EXPECT_EQ(ax_->ApplicazioniConBundle(kZoomBundle), std::vector<AxPid>{9});
  // Trust is fixed alone so the reads below are not denied.
  Scrivi([&](nlohmann::json& d) { d["ax"]["affidabile"] = true; });
  AxElemento app = ax_->CreateApplication(9);
  AxValore v;
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXTitle", &v), kAXErrorSuccess);
  EXPECT_EQ(v.Testo(), nullptr);  // a number, not a text
  ASSERT_EQ(ax_->CopyAttributeValue(app, "AXChildren", &v), kAXErrorSuccess);
  // A number where the children list belongs reads successfully but is not a list.
  EXPECT_EQ(v.Elenco(), nullptr);
  // An attribute absent from the model reads as unsupported.
  EXPECT_EQ(ax_->CopyAttributeValue(app, "AXWindows", &v), kAXErrorAttributeUnsupported);
}

}  // namespace
}  // namespace simmac
