// vedettino on the shared simulated Mac: the real binary, its state folder
// changed underneath by macsim or by writing the state directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "processo.h"
#include "simmac/ax_zoom.h"
#include "simmac/stato_condiviso.h"
#include "sottomietitore.h"

namespace vedettino::e2e {
namespace {

using simmac::ZoomSimulato;

std::string Riga(const std::string& stato, const std::string& fonte) {
  return nlohmann::json{{"fonte", fonte}, {"stato", stato}}.dump(-1, ' ', false);
}

class VedettinoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/vedettino-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    cartella_ = templ;
    Permesso(true);
  }
  void TearDown() override { std::filesystem::remove_all(cartella_); }

  void Macsim(std::vector<std::string> argomenti) {
    argomenti.insert(argomenti.begin(), {"-C", cartella_});
    ASSERT_EQ(Esegui(Programma("macsim"), argomenti), 0);
  }
  void Permesso(bool concesso) { Macsim({"permesso", concesso ? "concesso" : "revocato"}); }
  // Several changes of Zoom in one atomic write.
  void Zoom(const std::function<void(ZoomSimulato&)>& cambia) {
    simmac::StatoCondiviso stato(cartella_);
    ASSERT_FALSE(stato.Aggiorna([&](nlohmann::json& doc) {
      ZoomSimulato z = simmac::LeggiZoom(doc).value_or(ZoomSimulato{});
      cambia(z);
      simmac::ScriviZoom(doc, z);
      return true;
    }));
  }

  std::unique_ptr<Processo> Avvia(std::vector<std::string> argomenti = {}) {
    return std::make_unique<Processo>(Programma("vedettino"), argomenti, cartella_);
  }
  // Reads lines until one equals `attesa`; fails after `secondi`.
  ::testing::AssertionResult Aspetta(Processo& p, const std::string& attesa, double secondi = 3) {
    double fine = Adesso() + secondi;
    std::string ultime;
    while (Adesso() < fine) {
      auto r = p.Riga(fine - Adesso());
      if (!r) break;
      if (*r == attesa) return ::testing::AssertionSuccess();
      ultime += *r + "\n";
    }
    return ::testing::AssertionFailure() << "no line " << attesa << " within " << secondi
                                         << " s; read:\n" << ultime;
  }
  void Chiudi(Processo& p) {
    ::kill(p.pid(), SIGTERM);
    ASSERT_TRUE(p.Uscita(5));
    EXPECT_EQ(p.Errori(), "");  // vedettino never writes on standard error
  }

  std::string cartella_;
};

const std::string kE = "Elvio Tarcisio, Audio computer ";
const std::string kO = "Oreste Vallini, Audio computer ";

TEST_F(VedettinoE2E, ZoomAbsentThenStartedIntoAMeeting) {
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3), Riga("zoom_assente", ""));
  Macsim({"avvia-zoom"});
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 1.5));
  Macsim({"chiudi-zoom"});
  EXPECT_TRUE(Aspetta(*p, Riga("zoom_assente", ""), 1.5));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PermissionMissingEvenWhileZoomRuns) {
  Macsim({"avvia-zoom"});
  Permesso(false);
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3), Riga("permesso_mancante", ""));
  Permesso(true);
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 1.5));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, MenuItemInBothClientsOnce) {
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
  Macsim({"avvia-zoom"});
  for (const auto& c : casi) {
    SCOPED_TRACE(std::string(c.audio) + " " + c.lingua);
    Macsim({"audio-zoom", c.audio, c.lingua});
    Processo p(Programma("vedettino"), {"--una-volta"}, cartella_);
    EXPECT_EQ(p.Riga(3), c.riga);
    EXPECT_EQ(p.Riga(3), std::nullopt);  // exactly one line
    auto s = p.Uscita(3);
    ASSERT_TRUE(s);
    EXPECT_TRUE(WIFEXITED(*s) && WEXITSTATUS(*s) == 0);
    EXPECT_EQ(p.Errori(), "");
  }
}

TEST_F(VedettinoE2E, TilesChangingAndTheHeartbeat) {
  Macsim({"avvia-zoom", "en"});
  Macsim({"schede-zoom", "Kay Dunn, Computer audio unmuted"});
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3), Riga("attivo", "menù+unica scheda"));
  // The same verdict again, about a second later.
  double t0 = Adesso();
  EXPECT_EQ(p->Riga(3), Riga("attivo", "menù+unica scheda"));
  double passo = Adesso() - t0;
  EXPECT_GT(passo, 0.8);
  EXPECT_LT(passo, 1.6);
  // A second tile: the source changes, the state does not: shown at the
  // next heartbeat.
  Macsim({"schede-zoom", "Kay Dunn, Computer audio unmuted", kO + "disattivato"});
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù"), 2.0));
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {"Kay Dunn, Computer audio muted"};
  });
  EXPECT_TRUE(Aspetta(*p, Riga("muto", "menù+unica scheda"), 1.5));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PushToTalkBeforeLearningNeverSaysMuted) {
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {kE + "disattivato", kO + "disattivato"};
  });
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3), Riga("muto", "menù"));
  Macsim({"schede-zoom", kE + "attivato", kO + "disattivato"});  // push-to-talk held
  EXPECT_EQ(p->Riga(1.5), Riga("sconosciuto", "una scheda si è riattivata: forse sei tu"));
  Macsim({"schede-zoom", kE + "disattivato", kO + "disattivato"});
  EXPECT_EQ(p->Riga(1.5), Riga("muto", "menù"));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, PushToTalkAfterLearningSaysLiveAtOnce) {
  Zoom([](ZoomSimulato& z) { z.schede = {kE + "attivato", kO + "disattivato"}; });
  auto p = Avvia();
  EXPECT_EQ(p->Riga(3), Riga("attivo", "menù"));
  // The menu and my tile mute together: my tile is learned.
  Zoom([](ZoomSimulato& z) {
    z.audio = ZoomSimulato::Audio::kMuto;
    z.schede = {kE + "disattivato", kO + "disattivato"};
  });
  EXPECT_TRUE(Aspetta(*p, Riga("muto", "menù+scheda in prova"), 3.0));
  Macsim({"schede-zoom", kE + "attivato", kO + "disattivato"});
  EXPECT_EQ(p->Riga(1.5), Riga("attivo", "scheda in prova"));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, SlowReadingIsReportedWithItsDuration) {
  Macsim({"avvia-zoom"});
  Macsim({"schede-zoom", kE + "attivato"});
  Macsim({"ritardo-zoom", "finestra", "0.25"});  // three calls on the window
  auto p = Avvia();
  auto r = p->Riga(3);
  ASSERT_TRUE(r);
  nlohmann::json j = nlohmann::json::parse(*r);
  EXPECT_EQ(j["stato"], "sconosciuto");
  std::string fonte = j["fonte"];
  double durata = 0;
  ASSERT_EQ(std::sscanf(fonte.c_str(), "giro lento (%lf s): dati vecchi", &durata), 1) << fonte;
  // One decimal, as the parent parses it.
  char attesa[64];
  std::snprintf(attesa, sizeof attesa, "giro lento (%.1f s): dati vecchi", durata);
  EXPECT_EQ(fonte, attesa);
  EXPECT_GE(durata, 0.7);
  EXPECT_LT(durata, 1.5);
  Macsim({"ritardo-zoom", "finestra", "0"});
  EXPECT_TRUE(Aspetta(*p, Riga("attivo", "menù+unica scheda"), 2.0));
  Chiudi(*p);
}

TEST_F(VedettinoE2E, OneShotAndSelfTest) {
  {
    Processo p(Programma("vedettino"), {"--una-volta"}, "");  // no shared Mac: nothing runs
    EXPECT_EQ(p.Riga(3), Riga("zoom_assente", ""));
    EXPECT_EQ(p.Riga(3), std::nullopt);
    auto s = p.Uscita(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(WEXITSTATUS(*s), 0);
  }
  for (auto args : {std::vector<std::string>{"--autotest"},
                    std::vector<std::string>{"--una-volta", "--autotest"}}) {
    Processo p(Programma("vedettino"), args, cartella_);
    int righe = 0;
    std::string ultima;
    while (auto r = p.Riga(5)) {
      ++righe;
      ultima = *r;
    }
    EXPECT_EQ(righe, 40);
    EXPECT_EQ(ultima, "autotest: tutto giusto");
    auto s = p.Uscita(3);
    ASSERT_TRUE(s);
    EXPECT_EQ(WEXITSTATUS(*s), 0);
    EXPECT_EQ(p.Errori(), "");
  }
}

// The parent dies while vedettino polls and a subreaper adopts vedettino
// (its parent id becomes the subreaper's, not 1): it must end by itself.
TEST_F(VedettinoE2E, EndsSoonAfterItsParentDies) {
  if (!piattaforma::SottomietitoreDisponibile()) {
    GTEST_SKIP() << "this system has no subreaper: vedettino would be adopted by init, out of "
                    "the test's reach";
  }
  std::string programma = Programma("vedettino");
  std::string cartella = cartella_;
  pid_t adottante = ::fork();
  ASSERT_GE(adottante, 0);
  if (adottante == 0) {
    // Only async-signal-safe-ish plain code here: no gtest in the child.
    if (!piattaforma::ImpostaSottomietitore(true)) ::_exit(13);
    int tubo[2];
    if (::pipe(tubo) != 0) ::_exit(10);
    pid_t genitore = ::fork();
    if (genitore == 0) {
      pid_t v = ::fork();
      if (v == 0) {
        int nulla = ::open("/dev/null", O_WRONLY);
        ::dup2(nulla, 1);
        ::dup2(nulla, 2);
        ::setenv("MAC_SIMULATO", cartella.c_str(), 1);
        ::execl(programma.c_str(), programma.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (::write(tubo[1], &v, sizeof v) != sizeof v) ::_exit(11);
      ::usleep(300000);  // let vedettino read its parent id and start polling
      ::_exit(0);
    }
    pid_t v = -1;
    if (::read(tubo[0], &v, sizeof v) != sizeof v) ::_exit(12);
    int s = 0;
    ::waitpid(genitore, &s, 0);
    double morto = Adesso();
    for (;;) {
      pid_t r = ::waitpid(v, &s, WNOHANG);
      if (r == v) break;
      if (Adesso() - morto > 3.0) {
        ::kill(v, SIGKILL);
        ::waitpid(v, &s, 0);
        ::_exit(20);  // still running: it outlived its parent
      }
      ::usleep(10000);
    }
    if (!WIFEXITED(s) || WEXITSTATUS(s) != 0) ::_exit(21);
    ::_exit(Adesso() - morto <= 1.2 ? 0 : 22);
  }
  int s = 0;
  ASSERT_EQ(::waitpid(adottante, &s, 0), adottante);
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 0)
      << "13: no subreaper, 20: outlived its parent, 21: bad exit, 22: too slow";
}

TEST_F(VedettinoE2E, MacsimRefusesWhatItCannotDo) {
  std::vector<std::string> base = {"-C", cartella_};
  auto esegui = [&](std::vector<std::string> a) {
    a.insert(a.begin(), base.begin(), base.end());
    return Esegui(Programma("macsim"), a);
  };
  EXPECT_EQ(esegui({"audio-zoom", "muto"}), 1);  // Zoom not running
  EXPECT_EQ(esegui({"audio-zoom", "forse"}), 64);
  EXPECT_EQ(esegui({"permesso", "boh"}), 64);
  EXPECT_EQ(esegui({"avvia-zoom", "en", "--pid", "777"}), 0);
  EXPECT_EQ(esegui({"ritardo-zoom", "finestra", "-1"}), 1);
  std::string mostrato;
  ASSERT_EQ(Esegui(Programma("macsim"), {"-C", cartella_, "mostra-ax"}, &mostrato), 0);
  nlohmann::json ax = nlohmann::json::parse(mostrato);
  EXPECT_EQ(ax["zoom"]["pid"], 777);
  EXPECT_EQ(ax["zoom"]["lingua"], "en");
  EXPECT_EQ(ax["affidabile"], true);
}

}  // namespace
}  // namespace vedettino::e2e
