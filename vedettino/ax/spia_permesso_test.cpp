/*
 * Checks the wrapper against an in-memory Ax. One test drives every forwarded method over a small
 * application-with-window tree and compares results and the inner Ax's call tally. The other
 * crosses five failure kinds with the three read methods, to show that only kAXErrorAPIDisabled
 * raises the flag and that Azzera clears it.
 */
#include "ax/spia_permesso.h"

#include <gtest/gtest.h>

#include <functional>

#include "simmac/ax_in_memoria.h"

namespace vedettino {
namespace {

using piattaforma::AxElemento;
using piattaforma::AXError;
using piattaforma::AxValore;

TEST(SpiaPermesso, PassesEveryCallThroughUnchanged) {
  simmac::AxInMemoria ax;
  AxElemento app = ax.Nuovo("AXApplication", "zoom.us");
  AxElemento figlio = ax.Nuovo("AXWindow", "Riunione");
  ax.ImpostaFigli(app, {figlio});
  ax.Avvia("us.zoom.xos", 9, app);
  SpiaPermesso spia(ax);

  EXPECT_EQ(spia.ApplicazioniConBundle("us.zoom.xos"), std::vector<piattaforma::AxPid>{9});
  EXPECT_TRUE(spia.IsProcessTrusted());
  AxElemento el = spia.CreateApplication(9);
  EXPECT_TRUE(spia.Uguali(el, app));
  // Equal elements must hash the same whether hashed through the wrapper or directly on the inner
  // Ax.
  EXPECT_EQ(spia.Hash(el), ax.Hash(app));
  ASSERT_EQ(spia.SetMessagingTimeout(el, 0.3f), piattaforma::kAXErrorSuccess);
  // The timeout is read back from the inner Ax, which shows the call reached it.
  EXPECT_FLOAT_EQ(ax.TimeoutDi(app), 0.3f);

  AxValore v;
  ASSERT_EQ(spia.CopyAttributeValue(el, "AXTitle", &v), piattaforma::kAXErrorSuccess);
  ASSERT_NE(v.Testo(), nullptr);
  EXPECT_EQ(*v.Testo(), "zoom.us");
  std::vector<AxValore> valori;
  ASSERT_EQ(spia.CopyAttributeValues(el, "AXChildren", 0, 5, &valori), piattaforma::kAXErrorSuccess);
  ASSERT_EQ(valori.size(), 1u);
  EXPECT_TRUE(spia.Uguali(*valori[0].Elemento(), figlio));
  ASSERT_EQ(spia.CopyMultipleAttributeValues(figlio, {"AXRole", "AXTitle"}, &valori),
            piattaforma::kAXErrorSuccess);
  ASSERT_EQ(valori.size(), 2u);
  EXPECT_EQ(*valori[1].Testo(), "Riunione");
  // The inner Ax's own tally must come out as if called directly: a call repeated or added by the
  // wrapper would change the total.
  EXPECT_EQ(ax.ChiamateTotali(), 7);
  // Every call succeeded, so no refusal may be noted.
  EXPECT_FALSE(spia.Rifiutato());
}

TEST(SpiaPermesso, NotesOnlyAReadRefusedForWantOfThePermission) {
  struct Caso {
    const char* nome;
    AXError guasto;                // every read of the element fails this way
    const char* attributoGuasto;   // or only this attribute ("" = all)
    bool rifiutato;
  } casi[] = {
      {"refused call", piattaforma::kAXErrorAPIDisabled, "", true},
      {"refused on one attribute", piattaforma::kAXErrorAPIDisabled, "AXDescription", true},
      {"timed out", piattaforma::kAXErrorCannotComplete, "", false},
      {"unsupported attribute", piattaforma::kAXErrorAttributeUnsupported, "AXDescription", false},
      {"vanished element", piattaforma::kAXErrorInvalidUIElement, "", false},
  };
  using Lettura = std::function<void(SpiaPermesso&, const AxElemento&)>;
  // Every read method is tried on every case, because a refusal can show up in two places: in the
  // call's own result, or, for the multiple read, in a per-attribute value.
  const std::pair<const char*, Lettura> letture[] = {
      {"CopyAttributeValue",
       [](SpiaPermesso& s, const AxElemento& e) {
         AxValore v;
         (void)s.CopyAttributeValue(e, "AXDescription", &v);
       }},
      {"CopyAttributeValues",
       [](SpiaPermesso& s, const AxElemento& e) {
         std::vector<AxValore> v;
         (void)s.CopyAttributeValues(e, "AXDescription", 0, 3, &v);
       }},
      {"CopyMultipleAttributeValues",
       [](SpiaPermesso& s, const AxElemento& e) {
         std::vector<AxValore> v;
         (void)s.CopyMultipleAttributeValues(e, {"AXRole", "AXDescription"}, &v);
       }},
  };
  for (const auto& c : casi) {
    for (const auto& [nomeLettura, leggi] : letture) {
      SCOPED_TRACE(std::string(c.nome) + ", " + nomeLettura);
      // A fresh Ax, element and wrapper for each pair, so no flag carries over from one
      // combination to the next.
      simmac::AxInMemoria ax;
      AxElemento el = ax.Nuovo("AXTabGroup", "", "Elvio Tarcisio, Audio computer attivato");
      ax.Guasta(el, c.attributoGuasto, c.guasto);
      SpiaPermesso spia(ax);
      leggi(spia, el);
      EXPECT_EQ(spia.Rifiutato(), c.rifiutato);
      // Azzera must clear the flag whatever set it.
      spia.Azzera();
      EXPECT_FALSE(spia.Rifiutato());
    }
  }
}

}  // namespace
}  // namespace vedettino
