/*
 * Exercises AxInMemoria on its own: each test builds a small graph with the builder methods, then
 * checks the platform-style reads against it. The tests cover the order of trust, refusal and
 * fault checks, values of unexpected type, handle identity across shared children and cycles,
 * range and multiple reads with their counters, clock advances from delays, and timeouts recorded
 * per element.
 */
#include "simmac/ax_in_memoria.h"

#include <gtest/gtest.h>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

TEST(AxInMemoria, ReadsWhatWasBuiltAndFailsWhatWasBroken) {
  AxInMemoria ax;
  AxElemento app = ax.Nuovo("AXApplication", "zoom.us");
  ax.Avvia("us.zoom.xos", 77, app);
  ASSERT_EQ(ax.ApplicazioniConBundle("us.zoom.xos"), std::vector<AxPid>{77});
  EXPECT_TRUE(ax.ApplicazioniConBundle("com.altro").empty());

  // A different handle from app but naming the same node, so faults set through app show through
  // it.
  AxElemento el = ax.CreateApplication(77);
  AxValore v;
  ASSERT_EQ(ax.CopyAttributeValue(el, "AXTitle", &v), kAXErrorSuccess);
  ASSERT_NE(v.Testo(), nullptr);
  EXPECT_EQ(*v.Testo(), "zoom.us");
  EXPECT_EQ(ax.CopyAttributeValue(el, "AXMenuBar", &v), kAXErrorAttributeUnsupported);

  ax.Guasta(app, "AXTitle", kAXErrorCannotComplete);
  EXPECT_EQ(ax.CopyAttributeValue(el, "AXTitle", &v), kAXErrorCannotComplete);
  EXPECT_EQ(ax.CopyAttributeValue(el, "AXRole", &v), kAXErrorSuccess);  // only that attribute

  ax.ImpostaAffidabile(false);
  EXPECT_FALSE(ax.IsProcessTrusted());
  // Lost trust denies even an attribute that exists.
  EXPECT_EQ(ax.CopyAttributeValue(el, "AXRole", &v), kAXErrorAPIDisabled);

  ax.Chiudi(77);
  EXPECT_TRUE(ax.ApplicazioniConBundle("us.zoom.xos").empty());
  // The closed pid no longer maps to a node, so a newly created handle is invalid, while el still
  // names the node.
  EXPECT_EQ(ax.CopyAttributeValue(ax.CreateApplication(77), "AXRole", &v), kAXErrorInvalidUIElement);
}

TEST(AxInMemoria, RefusedAccessibilityReadsTrustedButFailsEveryCall) {
  AxInMemoria ax;
  AxElemento app = ax.Nuovo("AXApplication", "zoom.us");
  AxElemento finestra = ax.Nuovo("AXWindow", "Riunione");
  ax.ImpostaFigli(app, {finestra});
  ax.Avvia("us.zoom.xos", 77, app);
  ax.ImpostaRifiutato(true);
  EXPECT_TRUE(ax.IsProcessTrusted());
  ax.ImpostaAffidabile(false);
  EXPECT_TRUE(ax.IsProcessTrusted());  // refusal wins over the trust switch

  AxElemento el = ax.CreateApplication(77);
  AxValore v;
  std::vector<AxValore> valori;
  // Elements reached without the application, like finestra, are denied too.
  EXPECT_EQ(ax.CopyAttributeValue(el, "AXTitle", &v), kAXErrorAPIDisabled);
  EXPECT_EQ(ax.CopyAttributeValue(finestra, "AXTitle", &v), kAXErrorAPIDisabled);
  EXPECT_EQ(ax.CopyAttributeValues(el, "AXChildren", 0, 10, &valori), kAXErrorAPIDisabled);
  EXPECT_EQ(ax.CopyMultipleAttributeValues(el, {"AXRole", "AXTitle"}, &valori), kAXErrorAPIDisabled);
  // Listing applications is unaffected by refusal.
  EXPECT_EQ(ax.ApplicazioniConBundle("us.zoom.xos"), std::vector<AxPid>{77});

  ax.ImpostaRifiutato(false);
  // With both switches off the process is untrusted; trust is restored before the read below can
  // succeed.
  EXPECT_FALSE(ax.IsProcessTrusted());
  ax.ImpostaAffidabile(true);
  ASSERT_EQ(ax.CopyAttributeValue(el, "AXTitle", &v), kAXErrorSuccess);
  ASSERT_NE(v.Testo(), nullptr);
  EXPECT_EQ(*v.Testo(), "zoom.us");
}

TEST(AxInMemoria, ValuesOfTheWrongTypeComeBackAsThatType) {
  AxInMemoria ax;
  AxElemento el = ax.Nuovo();
  // Stored as given, with no check against the attribute's usual type.
  ax.Imposta(el, "AXTitle", 42.0);
  ax.Imposta(el, "AXEnabled", AxValore("sì"));
  ax.Imposta(el, "AXDescription", AxValore());
  AxValore v;
  ASSERT_EQ(ax.CopyAttributeValue(el, "AXTitle", &v), kAXErrorSuccess);
  EXPECT_EQ(v.Testo(), nullptr);
  ASSERT_EQ(ax.CopyAttributeValue(el, "AXEnabled", &v), kAXErrorSuccess);
  EXPECT_EQ(v.Booleano(), nullptr);
  ASSERT_EQ(ax.CopyAttributeValue(el, "AXDescription", &v), kAXErrorSuccess);
  // An empty AxValore is stored and read back as absent, not as unsupported.
  EXPECT_TRUE(v.Assente());
}

TEST(AxInMemoria, SharedElementsAndCyclesKeepOneIdentity) {
  AxInMemoria ax;
  AxElemento a = ax.Nuovo("AXGroup");
  AxElemento b = ax.Nuovo("AXGroup");
  AxElemento comune = ax.Nuovo("AXTabGroup");
  ax.ImpostaFigli(a, {comune, b});
  ax.ImpostaFigli(b, {comune, a});  // a cycle, and `comune` under both

  AxValore da, db;
  ASSERT_EQ(ax.CopyAttributeValue(a, "AXChildren", &da), kAXErrorSuccess);
  ASSERT_EQ(ax.CopyAttributeValue(b, "AXChildren", &db), kAXErrorSuccess);
  AxElemento c1 = *(*da.Elenco())[0].Elemento();
  AxElemento c2 = *(*db.Elenco())[0].Elemento();
  EXPECT_NE(c1.get(), c2.get());  // fresh handles...
  EXPECT_TRUE(ax.Uguali(c1, c2));  // ...of one element
  EXPECT_EQ(ax.Hash(c1), ax.Hash(c2));
  // The cycle resolves by number: b's second child is a itself.
  EXPECT_TRUE(ax.Uguali(*(*db.Elenco())[1].Elemento(), a));
  EXPECT_FALSE(ax.Uguali(a, b));
  EXPECT_FALSE(ax.Uguali(a, nullptr));
  EXPECT_TRUE(ax.Uguali(nullptr, nullptr));
}

TEST(AxInMemoria, RangeReadsAndMultipleReads) {
  AxInMemoria ax;
  AxElemento el = ax.Nuovo("AXGroup");
  std::vector<AxElemento> figli;
  for (int i = 0; i < 5; ++i) figli.push_back(ax.Nuovo("AXButton"));
  ax.ImpostaFigli(el, figli);

  std::vector<AxValore> valori;
  // Five children, start 1, at most 3: indices 1, 2 and 3.
  ASSERT_EQ(ax.CopyAttributeValues(el, "AXChildren", 1, 3, &valori), kAXErrorSuccess);
  ASSERT_EQ(valori.size(), 3u);
  EXPECT_TRUE(ax.Uguali(*valori[0].Elemento(), figli[1]));
  // Start 4 leaves a single child before the end.
  ASSERT_EQ(ax.CopyAttributeValues(el, "AXChildren", 4, 10, &valori), kAXErrorSuccess);
  EXPECT_EQ(valori.size(), 1u);
  // AXRole holds text, not a list.
  EXPECT_EQ(ax.CopyAttributeValues(el, "AXRole", 0, 1, &valori), kAXErrorIllegalArgument);

  ax.Guasta(el, "AXDescription", kAXErrorNoValue);
  // A single-attribute fault fills that slot with an error value while the call succeeds.
  ASSERT_EQ(ax.CopyMultipleAttributeValues(el, {"AXRole", "AXDescription"}, &valori), kAXErrorSuccess);
  ASSERT_EQ(valori.size(), 2u);
  EXPECT_EQ(*valori[0].Testo(), "AXGroup");
  EXPECT_EQ(std::get<AxErroreValore>(valori[1].dato).codice, kAXErrorNoValue);
  ax.Guasta(el, "", kAXErrorCannotComplete);  // the whole element fails
  EXPECT_EQ(ax.CopyMultipleAttributeValues(el, {"AXRole"}, &valori), kAXErrorCannotComplete);

  // The failing AXRole range read is counted too: three range calls and two multiple calls.
  EXPECT_EQ(ax.Chiamate("CopyAttributeValues"), 3);
  EXPECT_EQ(ax.Chiamate("CopyMultipleAttributeValues"), 2);
  // Every one of those calls entered el's node: 3 + 2 = 5 reads.
  EXPECT_EQ(ax.LettureDi(el), 5);
}

TEST(AxInMemoria, SlowElementsAdvanceTheTestsClock) {
  AxInMemoria ax;
  AxElemento lento = ax.Nuovo("AXWindow");
  AxElemento svelto = ax.Nuovo("AXWindow");
  ax.Ritarda(lento, 0.25);
  double t0 = ax.Tempo().Adesso();
  AxValore v;
  EXPECT_EQ(ax.CopyAttributeValue(svelto, "AXRole", &v), kAXErrorSuccess);
  // An element with no delay leaves the clock untouched.
  EXPECT_EQ(ax.Tempo().Adesso(), t0);
  EXPECT_EQ(ax.CopyAttributeValue(lento, "AXRole", &v), kAXErrorSuccess);
  // The failing read still costs the delay, so two reads of lento add 0.25 + 0.25.
  EXPECT_EQ(ax.CopyAttributeValue(lento, "AXTitle", &v), kAXErrorAttributeUnsupported);  // untitled
  EXPECT_DOUBLE_EQ(ax.Tempo().Adesso(), t0 + 0.5);
}

TEST(AxInMemoria, TimeoutsAreRecordedPerElement) {
  AxInMemoria ax;
  AxElemento app = ax.Nuovo("AXApplication");
  ax.Avvia("x", 1, app);
  // Handle 0 is the system-wide node, so its timeout is stored and read back like any other.
  EXPECT_EQ(ax.SetMessagingTimeout(ax.CreateSystemWide(), 0.3f), kAXErrorSuccess);
  // The created handle names app's node, so TimeoutDi(app) later sees 0.5.
  EXPECT_EQ(ax.SetMessagingTimeout(ax.CreateApplication(1), 0.5f), kAXErrorSuccess);
  // The negative value is rejected and the stored 0.5 stays.
  EXPECT_EQ(ax.SetMessagingTimeout(app, -1.0f), kAXErrorIllegalArgument);
  EXPECT_FLOAT_EQ(ax.TimeoutDi(ax.CreateSystemWide()), 0.3f);
  EXPECT_FLOAT_EQ(ax.TimeoutDi(app), 0.5f);
}

}  // namespace
}  // namespace simmac
