// The real instradino binary on the shared simulated Mac: a state folder
// written here, named to the child by MAC_SIMULATO.
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comune/prove/cartella_temporanea.h"
#include "comune/prove/figlio.h"
#include "prova_util.h"
#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

namespace instradino {
namespace {

using comune::prove::Esegui;
using comune::prove::Esito;
using comune::prove::Figlio;
using namespace std::chrono_literals;

// Runs the built instradino with `argomenti`; `cartella` is the state folder it is pointed at, or
// none, as in the last test.
Esito Lancia(const std::vector<std::string>& argomenti, std::optional<std::string> cartella) {
  return Esegui("instradino", argomenti, std::move(cartella));
}

// The simulated Mac's own tool, on the folder `cartella`.
void Macsim(const std::string& cartella, std::vector<std::string> argomenti) {
  // macsim takes the folder as -C ahead of the caller's words. A nonzero exit is a fatal failure
  // inside this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  argomenti.insert(argomenti.begin(), {"-C", cartella});
  const Esito r = Esegui("macsim", argomenti);
  ASSERT_EQ(r.codice, 0) << testing::PrintToString(argomenti) << ": " << r.err;
}

// Each test gets its own temporary folder and a state from MacDiProva. A test may change that
// state before Scrivi puts it on disk; Leggi reads back what a child left there.
class InstradinoE2E : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporanea_.Valida());
    stato_ = MacDiProva();
  }

  // Writes stato_ under the "audio" key as a new shared state. It must run before the first
  // Lancia, and changes to stato_ made after it stay in memory.
  void Scrivi() {
    const auto errore = simmac::StatoCondiviso::Crea(cartella_, nlohmann::json{{"audio", stato_}});
    ASSERT_FALSE(errore.has_value()) << *errore;
  }
  simmac::StatoAudioMac Leggi() {
    simmac::StatoCondiviso stato(cartella_);
    return stato.Leggi().at("audio").get<simmac::StatoAudioMac>();
  }

  // Declared before cartella_, whose initializer reads it: members are built in declaration order.
  comune::prove::CartellaTemporanea temporanea_{"instradino-e2e"};
  const std::string cartella_ = temporanea_.Testo();
  simmac::StatoAudioMac stato_;
};

// The microphone (41) has no output channels and is left out; the asterisk follows the default,
// 73.
TEST_F(InstradinoE2E, ListsTheOutputDevicesWithTheDefaultMarked) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  const Esito r = Lancia({"list"}, cartella_);
  ASSERT_TRUE(r.codice.has_value());
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "73\tMacBook Air Speakers\t*\n80\tExternal Headphones\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(InstradinoE2E, SetByFragmentSwitchesTheSharedMac) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  // The upper-case fragment matches "External Headphones", and the child writes 80 to the folder.
  Esito r = Lancia({"set", "HEAD"}, cartella_);
  ASSERT_TRUE(r.codice.has_value());
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "uscita → External Headphones\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Leggi().defaultOutput, 80u);
  // A second run sees the change.
  r = Lancia({"list"}, cartella_);
  EXPECT_EQ(r.out, "73\tMacBook Air Speakers\n80\tExternal Headphones\t*\n");
}

TEST_F(InstradinoE2E, RefusedSwitchReportsTheStatusAndLeavesTheDefault) {
  // Only the write of the system object's default output fails, with kErrIllegalOperation. The
  // child prints the status as a signed decimal, exits 1 and leaves 73 in place.
  simmac::SimGuasto guasto;
  guasto.operazione = "SetPropertyData";
  guasto.oggetto = piattaforma::kSystemObject;
  guasto.selector = piattaforma::sel::kDefaultOutputDevice;
  guasto.status = piattaforma::kErrIllegalOperation;
  stato_.guasti.push_back(guasto);
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  const Esito r = Lancia({"set", "head"}, cartella_);
  ASSERT_TRUE(r.codice.has_value());
  EXPECT_EQ(r.codice, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "set fallito (OSStatus 1852797029)\n");
  EXPECT_EQ(Leggi().defaultOutput, 73u);
}

TEST_F(InstradinoE2E, NoMatchAndUsageOnTheRightStream) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  // No output name contains "Microphone"; neither this run nor the empty command line changes the
  // stored default.
  Esito r = Lancia({"set", "Microphone"}, cartella_);
  EXPECT_EQ(r.codice, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "nessuna uscita col nome 'Microphone'\n");
  r = Lancia({}, cartella_);
  EXPECT_EQ(r.codice, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "uso: instradino list | instradino set <pezzo-nome>\n");
  EXPECT_EQ(Leggi().defaultOutput, 73u);
}

// The Mac built and broken by the macsim tool, as a developer would.
TEST_F(InstradinoE2E, OnAMacDrivenByMacsim) {
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"crea", "completo"}));
  Esito r = Lancia({"list"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  // Microphones and the input aggregate are not outputs; the headset-like
  // devices with both directions are.
  EXPECT_EQ(r.out,
            "42\tAltoparlanti MacBook Pro\t*\n43\tCuffie esterne\n45\tAirPods Pro\n"
            "46\tZoomAudioDevice\n");

  // The fault is given in macsim's own syntax; the switch to "Cuffie esterne" then fails with that
  // status.
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"guasto", "SetPropertyData", "-50", "--selettore", "dOut"}));
  r = Lancia({"set", "CUFF"}, cartella_);
  EXPECT_EQ(r.codice, 1);
  EXPECT_EQ(r.err, "set fallito (OSStatus -50)\n");

  // With the faults removed, the same command succeeds and the asterisk moves to 43.
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"togli-guasti"}));
  r = Lancia({"set", "CUFF"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "uscita → Cuffie esterne\n");
  EXPECT_EQ(Lancia({"list"}, cartella_).out,
            "42\tAltoparlanti MacBook Pro\n43\tCuffie esterne\t*\n45\tAirPods Pro\n"
            "46\tZoomAudioDevice\n");
}

// A device whose name carries a tab and a line break cannot forge a default
// marker or a device that does not exist, in the list or in the set reply.
TEST_F(InstradinoE2E, ControlCharactersInANameCannotForgeLines) {
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"crea", "completo"}));
  ASSERT_NO_FATAL_FAILURE(Macsim(
      cartella_, {"collega", R"({"uid":"finto","name":"Finto\t*\n99\tInesistente\u0085","outputChannels":2})"}));
  Esito r = Lancia({"list"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  // Each of the three characters comes out as a space. The new device (1000) stays one unmarked
  // line with two fields, and no id 99 appears.
  EXPECT_EQ(r.out,
            "42\tAltoparlanti MacBook Pro\t*\n43\tCuffie esterne\n45\tAirPods Pro\n"
            "46\tZoomAudioDevice\n1000\tFinto * 99 Inesistente \n");
  r = Lancia({"set", "finto"}, cartella_);
  EXPECT_EQ(r.codice, 0) << r.err;
  EXPECT_EQ(r.out, "uscita → Finto * 99 Inesistente \n");
}

// The switch reaches a running capture: captorio, listening for changes of
// the default output, rebuilds its aggregate device on the new one.
TEST_F(InstradinoE2E, ARunningCaptureFollowsTheSwitch) {
  // Skipped when the build has no captorio program.
  if (!std::filesystem::exists(comune::prove::Programma("captorio"))) {
    GTEST_SKIP() << "captorio not built";
  }
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"crea", "completo"}));
  comune::prove::OpzioniFiglio o;
  o.argomenti = {comune::prove::Programma("captorio"), "stream"};
  o.macSimulato = cartella_;
  o.scartaStdout = true;
  auto cattura = Figlio::Avvia(o);
  ASSERT_NE(cattura, nullptr);
  // Both lines must appear before the switch, so the capture is already built on the speakers and
  // the change reaches it while it runs.
  ASSERT_TRUE(cattura->AttendiStderr("streaming avviato")) << cattura->Stderr();
  ASSERT_TRUE(cattura->AttendiStderr("anchor aggregate): BuiltInSpeakerDevice"));

  const Esito r = Lancia({"set", "cuffie"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "uscita → Cuffie esterne\n");
  EXPECT_TRUE(cattura->AttendiStderr("anchor aggregate): ExternalHeadphonesDevice"))
      << cattura->Stderr();

  cattura->Segnale(SIGTERM);
  EXPECT_EQ(cattura->AttendiUscita(), 0) << cattura->Stderr();
}

TEST(InstradinoE2ESenzaMac, WithoutASimulatedMacListsNothing) {
  // Without a folder, list prints nothing and exits 0, and set finds no device.
  Esito r = Lancia({"list"}, std::nullopt);
  ASSERT_TRUE(r.codice.has_value());
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  r = Lancia({"set", "air"}, std::nullopt);
  EXPECT_EQ(r.codice, 2);
  EXPECT_EQ(r.err, "nessuna uscita col nome 'air'\n");
}

}  // namespace
}  // namespace instradino
