// vedettino on the shared simulated Mac: the real binary, its state folder
// changed underneath by macsim or by writing the state directly.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"
#include "comune/prove/cartella_temporanea.h"
#include "comune/prove/figlio.h"
#include "simmac/ax_zoom.h"
#include "simmac/stato_condiviso.h"

namespace vedettino {
namespace {

using comune::prove::Esegui;
using comune::prove::Figlio;
using simmac::ZoomSimulato;
using namespace std::chrono_literals;
using Orologio = std::chrono::steady_clock;

// Builds the compact one-line JSON vedettino prints, keys in sorted order (fonte before stato);
// ensure_ascii false keeps the accent in menù as raw UTF-8 rather than escaping it.
std::string Riga(const std::string& stato, const std::string& fonte) {
  return nlohmann::json{{"fonte", fonte}, {"stato", stato}}.dump(-1, ' ', false);
}

// Converts a steady_clock span to seconds; for example, 1200 ms gives 1.2.
double Secondi(Orologio::duration d) { return std::chrono::duration<double>(d).count(); }

class VedettinoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh temporary folder as the simulated Mac, with permission granted up
    // front; tests that need it refused revoke it themselves.
    ASSERT_TRUE(cartella_.Valida());
    Permesso(true);
  }

  void Macsim(std::vector<std::string> argomenti) {
    // -C points macsim at this test's folder; the arguments are taken by value so the prefix can
    // be inserted.
    argomenti.insert(argomenti.begin(), {"-C", cartella_.Testo()});
    const comune::prove::Esito esito = Esegui("macsim", argomenti);
    // A failing macsim call records a fatal failure with its stderr; being inside a helper, it
    // returns only from this function.
    ASSERT_EQ(esito.codice, 0) << esito.err;
  }
  void Permesso(bool concesso) { Macsim({"permesso", concesso ? "concesso" : "revocato"}); }
  // Several changes of Zoom in one atomic write.
  void Zoom(const std::function<void(ZoomSimulato&)>& cambia) {
    // The read-modify-write happens inside Aggiorna, so vedettino never sees half of the changes;
    // a missing state starts from a default ZoomSimulato. A true result from Aggiorna fails the
    // test.
    simmac::StatoCondiviso stato(cartella_.Testo());
    ASSERT_FALSE(stato.Aggiorna([&](nlohmann::json& doc) {
      ZoomSimulato z = simmac::LeggiZoom(doc).value_or(ZoomSimulato{});
      cambia(z);
      simmac::ScriviZoom(doc, z);
      return true;
    }));
  }

  std::unique_ptr<Figlio> Avvia(const std::vector<std::string>& argomenti = {}) {
    std::unique_ptr<Figlio> f = Figlio::Avvia("vedettino", argomenti, cartella_.Testo());
    // EXPECT rather than ASSERT, since a helper returning a value cannot use ASSERT; callers check
    // the pointer themselves before using it.
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Reads lines until one equals `attesa`; fails at the deadline.
  ::testing::AssertionResult Aspetta(Figlio& p, const std::string& attesa,
                                     std::chrono::milliseconds entro = 3s) {
    // The deadline is fixed once, so each Riga waits only for the time left; non-matching lines
    // are kept for the failure message.
    const auto scadenza = Orologio::now() + entro;
    std::string lette;
    while (Orologio::now() < scadenza) {
      auto r = p.Riga(std::chrono::duration_cast<std::chrono::milliseconds>(
          scadenza - Orologio::now()));
      // No line in the time left, or end of output: stop waiting.
      if (!r) break;
      if (*r == attesa) return ::testing::AssertionSuccess();
      lette += *r + "\n";
    }
    return ::testing::AssertionFailure() << "no line " << attesa << " within " << entro.count()
                                         << " ms; read:\n" << lette;
  }
  void Chiudi(Figlio& p) {
    // Sends SIGTERM and allows up to 5 s for the exit.
    p.Segnale(SIGTERM);
    ASSERT_TRUE(p.AttendiUscita(5s));
    EXPECT_EQ(p.Stderr(), "");  // vedettino never writes on standard error
  }

  comune::prove::CartellaTemporanea cartella_{"vedettino-e2e"};
};

// Tile label prefixes; the tests append a state word such as attivato or disattivato.
const std::string kE = "Elvio Tarcisio, Audio computer ";
const std::string kO = "Oreste Vallini, Audio computer ";

TEST_F(VedettinoE2E, ZoomAbsentThenStartedIntoAMeeting) {
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("zoom_assente", ""));
  Macsim({"avvia-zoom"});
  // With no tiles set, the menu is the only source once the app starts in the simulation.
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 1500ms));
  Macsim({"chiudi-zoom"});
  EXPECT_TRUE(Aspetta(*p, Riga("zoom_assente", ""), 1500ms));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PermissionMissingEvenWhileZoomRuns) {
  Macsim({"avvia-zoom"});
  // Permission is revoked before start, so even with the app running the verdict is
  // permesso_mancante; granting it later must be picked up while vedettino runs.
  Permesso(false);
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("permesso_mancante", ""));
  Permesso(true);
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 1500ms));
  Chiudi(*p);
}

// Trust that reads true while every call is refused, as after the app was
// taken off the Accessibility list: the app must still be told to fix it.
TEST_F(VedettinoE2E, RefusedAccessibilityWhileTrustedIsAMissingPermission) {
  Macsim({"avvia-zoom"});
  // Calls are refused while trust still reads true, as mostra-ax confirms in the last test.
  Macsim({"ax-rifiutato", "sì"});
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("permesso_mancante", ""));
  Macsim({"ax-rifiutato", "no"});
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 1500ms));
  // A refusal returning mid-run must be reported again, not only at startup.
  Macsim({"ax-rifiutato", "sì"});
  EXPECT_TRUE(Aspetta(*p, Riga("permesso_mancante", ""), 1500ms));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, MenuItemInBothClientsOnce) {
  // Menu readings in both languages give the same verdicts; a disabled or absent audio menu leaves
  // no certain source, so the verdict is sconosciuto.
  struct Caso {
    const char* audio;
    const char* lingua;
    std::string riga;
  } casi[] = {
      {"muto", "it", Riga("muto", "menù")},
      {"attivo", "it", Riga("attivo", "menù")},
      {"muto", "en", Riga("muto", "menù")},
      {"attivo", "en", Riga("attivo", "menù")},
      {"disabilitato", "it", Riga("sconosciuto", "nessuna fonte certa")},
      {"nessuno", "en", Riga("sconosciuto", "nessuna fonte certa")},
  };
  // Each case runs a fresh one-shot vedettino against the same running app, changing only its
  // audio state and language.
  Macsim({"avvia-zoom"});
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.audio) + " " + c.lingua);
    Macsim({"audio-zoom", c.audio, c.lingua});
    auto p = Avvia({"--una-volta"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Riga(3s), c.riga);
    // Riga gives nullopt at end of output, so a second printed line fails here.
    EXPECT_EQ(p->Riga(3s), std::nullopt);  // exactly one line
    EXPECT_EQ(p->AttendiUscita(3s), 0);
    EXPECT_EQ(p->Stderr(), "");
  }
}

TEST_F(VedettinoE2E, TilesChangingAndTheHeartbeat) {
  Macsim({"avvia-zoom", "en"});
  // A single tile whose label reads unmuted; with no learned tile, the lone tile backs the menu.
  Macsim({"schede-zoom", "Kay Dunn, Computer audio unmuted"});
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("attivo", "menù+unica scheda"));
  // The same verdict again, about a second later.
  const auto t0 = Orologio::now();
  EXPECT_EQ(p->Riga(3s), Riga("attivo", "menù+unica scheda"));
  // The bounds leave slack on both sides of that period for scheduling delays.
  const double passo = Secondi(Orologio::now() - t0);
  EXPECT_GT(passo, 0.8);
  EXPECT_LT(passo, 1.6);
  // A second tile: the source changes, the state does not: shown at the
  // next heartbeat.
  Macsim({"schede-zoom", "Kay Dunn, Computer audio unmuted", kO + "disattivato"});
  // Two distinct tile names give no lone-tile opinion, so the menu stands alone.
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 2s));
  // Menu and tile change in one write, so no reading sees one without the other.
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {"Kay Dunn, Computer audio muted"};
  });
  EXPECT_TRUE(Aspetta(*p, Riga("muto", "menù+unica scheda"), 1500ms));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PushToTalkBeforeLearningNeverSaysMuted) {
  // Both tiles and the menu start muted; nothing is learned yet.
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {kE + "disattivato", kO + "disattivato"};
  });
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("muto", "menù"));
  Macsim({"schede-zoom", kE + "attivato", kO + "disattivato"});  // push-to-talk held
  // Before any learning, a tile turning unmuted might be the user's own, so the verdict drops to
  // sconosciuto rather than keep claiming muto.
  EXPECT_EQ(p->Riga(1500ms), Riga("sconosciuto", "una scheda si è riattivata: forse sei tu"));
  Macsim({"schede-zoom", kE + "disattivato", kO + "disattivato"});
  // Once that tile mutes again it leaves the reactivated set, and muto returns.
  EXPECT_EQ(p->Riga(1500ms), Riga("muto", "menù"));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PushToTalkAfterLearningSaysLiveAtOnce) {
  Zoom([](ZoomSimulato& z) { z.schede = {kE + "attivato", kO + "disattivato"}; });
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3s), Riga("attivo", "menù"));
  // The menu and my tile mute together: my tile is learned.
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {kE + "disattivato", kO + "disattivato"};
  });
  // The one tile that muted together with the menu is learned with a single confirmation, hence
  // 'scheda in prova'; the 3 s allow for the learning window.
  EXPECT_TRUE(Aspetta(*p, Riga("muto", "menù+scheda in prova"), 3s));
  Macsim({"schede-zoom", kE + "attivato", kO + "disattivato"});
  // The learned tile is unmuted while the menu stays muted, and the tile alone says attivo.
  EXPECT_EQ(p->Riga(1500ms), Riga("attivo", "scheda in prova"));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, SlowReadingIsReportedWithItsDuration) {
  Macsim({"avvia-zoom"});
  Macsim({"schede-zoom", kE + "attivato"});
  Macsim({"ritardo-zoom", "finestra", "0.25"});  // three calls on the window
  auto p = Avvia();
  const std::optional<nlohmann::json> j = p->RigaJson(3s);
  // On failure the raw line kept in rigaNonJson is shown.
  ASSERT_TRUE(j) << p->rigaNonJson;
  EXPECT_EQ((*j)["stato"], "sconosciuto");
  const std::string fonte = (*j)["fonte"];
  double durata = 0;
  // The duration is parsed back, printed with one decimal and compared, so a fonte with any other
  // number of decimals fails.
  ASSERT_EQ(std::sscanf(fonte.c_str(), "giro lento (%lf s): dati vecchi", &durata), 1) << fonte;
  // One decimal, as the parent parses it.
  char attesa[64];
  std::snprintf(attesa, sizeof attesa, "giro lento (%.1f s): dati vecchi", durata);
  EXPECT_EQ(fonte, attesa);
  // Three delayed calls of 0.25 s give about 0.75 s; the bounds allow for the rest of the reading.
  EXPECT_GE(durata, 0.7);
  EXPECT_LT(durata, 1.5);
  Macsim({"ritardo-zoom", "finestra", "0"});
  // With the delay removed, readings are fast again and the single tile backs the menu.
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù+unica scheda"), 2s));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, OneShotAndSelfTest) {
  {
    // No shared Mac: nothing runs.
    auto p = Figlio::Avvia("vedettino", {"--una-volta"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Riga(3s), Riga("zoom_assente", ""));
    EXPECT_EQ(p->Riga(3s), std::nullopt);
    EXPECT_EQ(p->AttendiUscita(3s), 0);
  }
  // Self-test alone and combined with one-shot must each print exactly 40 lines, the last being
  // the pass message, then exit 0 with empty stderr.
  for (auto args : {std::vector<std::string>{"--autotest"},
                    std::vector<std::string>{"--una-volta", "--autotest"}}) {
    auto p = Avvia(args);
    ASSERT_NE(p, nullptr);
    int righe = 0;
    std::string ultima;
    // Reads until end of output or a 5 s gap.
    while (auto r = p->Riga(5s)) {
      ++righe;
      ultima = *r;
    }
    EXPECT_EQ(righe, 40);
    EXPECT_EQ(ultima, "autotest: tutto giusto");
    EXPECT_EQ(p->AttendiUscita(3s), 0);
    EXPECT_EQ(p->Stderr(), "");
  }
}

// The parent dies while vedettino polls and the test, as a subreaper, adopts
// vedettino (its parent id becomes the test's, not 1): it must end by itself.
TEST_F(VedettinoE2E, EndsSoonAfterItsParentDies) {
  // The test becomes the adopter of orphaned descendants, so vedettino stays waitable after its
  // parent dies.
  comune::prove::AdozioneOrfani adozione;
  if (!adozione.Attiva()) {
    GTEST_SKIP() << "this system has no subreaper: vedettino would be adopted by init, out of "
                    "the test's reach";
  }
  comune::prove::OpzioniFiglio o;
  o.argomenti = {comune::prove::Programma("vedettino")};
  o.macSimulato = cartella_.Testo();
  // An intermediate parent sits between the test and vedettino, so killing it orphans vedettino.
  o.conPadreIntermedio = true;
  auto p = Figlio::Avvia(o);
  ASSERT_NE(p, nullptr);
  // The first line comes after vedettino has read its parent's id.
  ASSERT_EQ(p->Riga(3s), Riga("zoom_assente", ""));
  ASSERT_TRUE(p->UccidiPadre());
  // Timing starts at the kill: vedettino must notice its new parent and exit 0 within 1.2 s.
  const auto morto = Orologio::now();
  const std::optional<int> uscita = p->AttendiUscita(3s);
  const double dopo = Secondi(Orologio::now() - morto);
  ASSERT_TRUE(uscita.has_value()) << "still running 3 s after its parent died";
  EXPECT_EQ(*uscita, 0);
  EXPECT_LE(dopo, 1.2);
  EXPECT_EQ(p->Stderr(), "");
}

TEST_F(VedettinoE2E, MacsimRefusesWhatItCannotDo) {
  // Raw exit codes without the ASSERT in Macsim, since failures are what is being tested.
  auto esegui = [&](std::vector<std::string> a) {
    a.insert(a.begin(), {"-C", cartella_.Testo()});
    return Esegui("macsim", a).codice;
  };
  EXPECT_EQ(esegui({"audio-zoom", "muto"}), 1);  // Zoom not running
  // 64 marks an argument macsim does not accept, apart from 1 for a request it cannot carry out.
  EXPECT_EQ(esegui({"audio-zoom", "forse"}), 64);
  EXPECT_EQ(esegui({"permesso", "boh"}), 64);
  EXPECT_EQ(esegui({"ax-rifiutato", "forse"}), 64);
  EXPECT_EQ(esegui({"ax-rifiutato"}), 64);
  EXPECT_EQ(esegui({"ax-rifiutato", "sì"}), 0);
  // Starts with a fixed pid and language, both then checked in the mostra-ax output.
  EXPECT_EQ(esegui({"avvia-zoom", "en", "--pid", "777"}), 0);
  EXPECT_EQ(esegui({"ritardo-zoom", "finestra", "-1"}), 1);
  const comune::prove::Esito mostrato = Esegui("macsim", {"-C", cartella_.Testo(), "mostra-ax"});
  ASSERT_EQ(mostrato.codice, 0);
  const std::optional<nlohmann::json> ax = comune::LeggiJson(mostrato.out).valore;
  ASSERT_TRUE(ax.has_value()) << mostrato.out;
  EXPECT_EQ((*ax)["zoom"]["pid"], 777);
  EXPECT_EQ((*ax)["zoom"]["lingua"], "en");
  // Trust still reads true while the refusal flag is on.
  EXPECT_EQ((*ax)["affidabile"], true);
  EXPECT_EQ((*ax)["rifiutato"], true);
}

}  // namespace
}  // namespace vedettino
