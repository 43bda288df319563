// End-to-end tests of macsim's audio verbs against a temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comune/prove/cartella_temporanea.h"
#include "comune/prove/figlio.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/orologio_cicli.h"
#include "simmac/stato_condiviso.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using comune::prove::Esito;

// Fixture giving each test its own temporary folder. Every command runs the real macsim binary
// against the "mac" folder inside it, and Stato() reads back what the command left in the shared
// state.
class ProvaMacsim : public ::testing::Test {
 protected:
  // If the temporary root could not be made, the test stops before running any command.
  void SetUp() override { ASSERT_TRUE(radice_.Valida()); }

  // Puts "-C <folder>" first because main honours -C only as the first two arguments, and there it
  // overrides MAC_SIMULATO. The vector is taken by value, so the caller's list is not changed.
  Esito Macsim(std::vector<std::string> argomenti) {
    argomenti.insert(argomenti.begin(), {"-C", cartella_});
    return comune::prove::Esegui("macsim", argomenti);
  }
  // Parses the "audio" member of the shared document. A parse error is recorded as a non-fatal
  // failure and a default state is returned, so the checks that follow still run and report.
  StatoAudioMac Stato() {
    StatoCondiviso stato(cartella_);
    std::string errore;
    auto s = StatoDaJson(stato.Leggi()["audio"], &errore);
    if (!s) ADD_FAILURE() << errore;
    return s.value_or(StatoAudioMac{});
  }

  // Declared before cartella_, so it is built first; cartella_ is computed from it when
  // initialised.
  comune::prove::CartellaTemporanea radice_{"macsim"};
  std::string cartella_ = (radice_ / "mac").string();
};

TEST_F(ProvaMacsim, CreatesFromAScenarioAndShowsIt) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"ax", {{"zoom", 1}}}}));
  // Scenario "completo" must load on top of the existing document.
  Esito r = Macsim({"crea", "completo"});
  ASSERT_EQ(r.codice, 0) << r.err;
  Esito json = Macsim({"mostra", "--json"});
  ASSERT_EQ(json.codice, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json(*Scenario("completo")));
  StatoCondiviso stato(cartella_);
  EXPECT_EQ(stato.Leggi()["ax"]["zoom"], 1);  // the other side's member is kept

  Esito tabella = Macsim({"mostra"});
  ASSERT_EQ(tabella.codice, 0);
  // The table shows each device's name with its uid in brackets.
  EXPECT_NE(tabella.out.find("ZoomAudioDevice [zoom.us.zoomaudiodevice.001]"), std::string::npos);
  EXPECT_NE(tabella.out.find("0:no(fisso)"), std::string::npos);  // AirPods

  // 64 is the usage exit code, and the message is expected to name "portatile".
  Esito sbagliato = Macsim({"crea", "castello"});
  EXPECT_EQ(sbagliato.codice, 64);
  EXPECT_NE(sbagliato.err.find("portatile"), std::string::npos);
}

// The steps run in order on one state, and each builds on the earlier ones. The fixed indexes into
// dispositivi (0, 2, 3, 5) rely on the device order that "completo" creates until
// "scollega"/"collega" reorder it.
TEST_F(ProvaMacsim, VerbsChangeTheHardware) {
  ASSERT_EQ(Macsim({"crea", "completo"}).codice, 0);
  // A Passo pairs one command line with a predicate checked on the state read right after it.
  struct Passo {
    std::vector<std::string> argomenti;
    std::function<bool(const StatoAudioMac&)> vale;
  };
  // Example from the list: "smuta-ogni usb 2.5" resolves "usb" to device 44 and stores 2.5 × 1e9 =
  // 2'500'000'000 ns.
  const Passo passi[] = {
      {{"uscita-predefinita", "cuffie"}, [](auto& s) { return s.defaultOutput == 43; }},
      {{"ingresso-predefinito", "Microfono USB"}, [](auto& s) { return s.defaultInput == 44; }},
      {{"muta", "44", "2"}, [](auto& s) { return !s.dispositivi[3].mutiIngresso.at(1).muto && s.dispositivi[3].mutiIngresso.at(2).muto; }},
      {{"muta", "zoom"}, [](auto& s) { return s.dispositivi[5].mutiIngresso.at(0).muto; }},
      {{"smuta", "zoom"}, [](auto& s) { return !s.dispositivi[5].mutiIngresso.at(0).muto; }},
      {{"ignora-muto", "zoom", "sì"}, [](auto& s) { return s.dispositivi[5].ignoraMuto; }},
      {{"muto-impostabile", "44", "2", "no"}, [](auto& s) { return !s.dispositivi[3].mutiIngresso.at(2).impostabile; }},
      {{"muto-impostabile", "44", "0", "sì"}, [](auto& s) { return s.dispositivi[3].mutiIngresso.at(0).impostabile; }},
      {{"in-uso", "BuiltInMicrophoneDevice", "sì"}, [](auto& s) { return s.dispositivi[0].runningSomewhere; }},
      {{"frequenza", "cuffie", "44100"}, [](auto& s) { return s.dispositivi[2].nominalSampleRate == 44100; }},
      {{"dimensione-buffer", "cuffie", "256"}, [](auto& s) { return s.dispositivi[2].bufferFrameSize == 256; }},
      {{"riproduci", "conteggio"}, [](auto& s) { return s.riproduzione.tipo == SimRiproduzione::Tipo::kConteggio; }},
      {{"riproduci", "sinusoide", "1000", "0.25"},
       [](auto& s) { return s.riproduzione.tipo == SimRiproduzione::Tipo::kSinusoide && s.riproduzione.frequenza == 1000 && s.riproduzione.ampiezza == 0.25; }},
      {{"formato-tap", "--interi", "--bit", "16", "--canali", "1"},
       [](auto& s) {
         // 16-bit signed integer mono: 16 / 8 × 1 channel = 2 bytes per frame, and the float flag
         // must be clear.
         auto& f = s.tapFormat;
         return !(f.mFormatFlags & kFormatFlagIsFloat) && (f.mFormatFlags & kFormatFlagIsSignedInteger) &&
                f.mBitsPerChannel == 16 && f.mBytesPerFrame == 2 && f.mChannelsPerFrame == 1;
       }},
      {{"formato-tap", "--float", "--bit", "32", "--canali", "2", "--planare", "--hz", "44100"},
       [](auto& s) {
         // With --planare the format is non-interleaved, so bytes per frame covers one channel: 32
         // / 8 = 4, not 8.
         auto& f = s.tapFormat;
         return f.mFormatFlags == (kFormatFlagIsFloat | kFormatFlagIsPacked | kFormatFlagIsNonInterleaved) &&
                f.mBytesPerFrame == 4 && f.mSampleRate == 44100;
       }},
      {{"guasto", "DeviceStart", "!dev", "--volte", "2", "--oggetto", "42"},
       [](auto& s) {
         // "!dev" must map to kErrBadDevice, "--volte 2" to two remaining failures, and "--oggetto
         // 42" to the object filter.
         return s.guasti.size() == 1 && s.guasti[0].status == kErrBadDevice && s.guasti[0].restanti == 2 && s.guasti[0].oggetto == 42u;
       }},
      {{"guasto", "SetPropertyData", "-50", "--selettore", "mute"},
       [](auto& s) { return s.guasti.size() == 2 && s.guasti[1].status == -50 && s.guasti[1].selector == sel::kMute; }},
      {{"togli-guasti"}, [](auto& s) { return s.guasti.empty(); }},
      {{"processo", "us.zoom.xos", "--pid", "321", "--da", "44"},
       [](auto& s) {
         // "--da 44" both lists device 44 as the input and marks the process as running input.
         return s.processi.size() == 1 && s.processi[0].pid == 321 && s.processi[0].isRunningInput == true &&
                s.processi[0].dispositiviIngresso == std::vector<AudioObjectID>{44};
       }},
      {{"processo", "com.apple.Safari", "--senza-stato"}, [](auto& s) { return !s.processi[1].isRunningInput; }},
      {{"togli-processi", "us.zoom.xos"}, [](auto& s) { return s.processi.size() == 1; }},
      {{"oggetti-processo", "no"}, [](auto& s) { return !s.haOggettiProcesso; }},
      {{"versione", "13.6"}, [](auto& s) { return s.versione && s.versione->major == 13 && s.versione->minor == 6; }},
      {{"versione", "nessuna"}, [](auto& s) { return !s.versione; }},
      {{"azzera-muto-integrato", "sì"}, [](auto& s) { return s.regoleMuto.azzeraMutoIntegrato; }},
      {{"smuta-ogni", "usb", "2.5"},
       [](auto& s) {
         // One rule only, for device 44, with the period in nanoseconds.
         return s.regoleMuto.smutaOgni.size() == 1 && s.regoleMuto.smutaOgni[0].dispositivo == 44 &&
                s.regoleMuto.smutaOgni[0].periodoNs == 2'500'000'000;
       }},
      {{"smuta-ogni", "44", "no"}, [](auto& s) { return s.regoleMuto.smutaOgni.empty(); }},
      {{"azzera-muto-integrato", "no"}, [](auto& s) { return !s.regoleMuto.azzeraMutoIntegrato; }},
      // Unplugging the default output moves it to another output.
      {{"scollega", "cuffie"}, [](auto& s) { return s.defaultOutput == 42 && s.dispositivi.size() == 6; }},
      {{"collega", "cuffie"}, [](auto& s) { return s.dispositivi.back().uid == "ExternalHeadphonesDevice" && s.dispositivi.back().id >= 1000; }},
      // What real Macs do, each switched on and off again.
      {{"orologio-aggregato", "sì"}, [](auto& s) { return s.orologioAggregato; }},
      {{"orologio-aggregato", "no"}, [](auto& s) { return !s.orologioAggregato; }},
      {{"formato-tap", "--segue-dispositivo"}, [](auto& s) { return s.tapSegueDispositivo && s.tapFormat.mSampleRate == 44100; }},
      {{"formato-tap", "--hz", "48000"}, [](auto& s) { return !s.tapSegueDispositivo && s.tapFormat.mSampleRate == 48000; }},
      {{"permesso-audio", "no"}, [](auto& s) { return !s.permessoAudio; }},
      {{"permesso-audio", "sì"}, [](auto& s) { return s.permessoAudio; }},
      {{"zeri", "2", "3.5"},
       [](auto& s) {
         // This process's own reading of the monotonic clock is taken after the command ran. The
         // window must start later than that but within 2 s, and must last 3.5 s (3'500'000'000
         // ns).
         const std::int64_t now = OrologioCicliMonotono()->AdessoNs();
         return s.zeri && s.zeri->finoNs - s.zeri->daNs == 3'500'000'000 &&
                s.zeri->daNs > now && s.zeri->daNs <= now + 2'000'000'000;
       }},
      {{"zeri", "no"}, [](auto& s) { return !s.zeri; }},
      {{"flussi-aggregato", "reali"}, [](auto& s) { return s.flussiSottoDispositivi; }},
      {{"flussi-aggregato", "solo-tap"}, [](auto& s) { return !s.flussiSottoDispositivi; }},
      {{"collega", R"({"uid":"X","name":"Scheda","inputChannels":4,"inputMutes":[{"element":0}]})"},
       [](auto& s) { return s.dispositivi.back().uid == "X" && s.dispositivi.back().mutiIngresso.count(0) == 1; }},
  };
  // Builds the joined command text only so failure messages show which step broke.
  for (const auto& passo : passi) {
    std::string testo;
    for (const auto& a : passo.argomenti) testo += a + " ";
    Esito r = Macsim(passo.argomenti);
    // A fatal assert, because every later step depends on this one having succeeded.
    ASSERT_EQ(r.codice, 0) << testo << r.err;
    EXPECT_TRUE(passo.vale(Stato())) << testo;
  }
}

// Every bad command must exit with its expected code and message. Afterwards the whole audio state
// must equal what it was before.
TEST_F(ProvaMacsim, MistakesAreRefusedAndChangeNothing) {
  // Before any "crea" there is no state to show, so the exit code is 1, not the usage code.
  ASSERT_EQ(Macsim({"mostra"}).codice, 1);  // nothing created yet
  ASSERT_EQ(Macsim({"crea", "completo"}).codice, 0);
  struct Caso {
    std::vector<std::string> argomenti;
    int codice;
    const char* messaggio;
  };
  // Code 1 marks well-formed commands the state refuses (ambiguous or unknown device, no mute).
  // Code 64 marks usage and parse errors: "0.01" is below the 0.05 s minimum, and "--hz" cannot be
  // combined with "--segue-dispositivo".
  const Caso casi[] = {
      {{"uscita-predefinita", "microfono"}, 1, "più dispositivi"},   // ambiguous fragment
      {{"uscita-predefinita", "usb"}, 1, "canali di uscita"},        // input only
      {{"muta", "cuffie"}, 1, "non ha muto"},
      {{"muta", "44", "3"}, 1, "elemento 3"},
      {{"muta", "nessuno-così"}, 1, "nessun dispositivo"},
      {{"collega", "cuffie"}, 1, "già collegato"},
      {{"collega", "{rotto"}, 64, "malformato"},
      {{"guasto", "DeviceStart", "0"}, 64, "stato non valido"},
      {{"guasto", "DeviceStart"}, 64, "uso"},
      {{"formato-tap", "--bit", "12"}, 64, "uso"},
      {{"riproduci", "wav", "/nessun/file.wav"}, 1, "inesistente"},
      {{"versione", "14"}, 64, "uso"},
      {{"ignora-muto", "zoom", "forse"}, 64, "uso"},
      {{"azzera-muto-integrato", "forse"}, 64, "uso"},
      {{"smuta-ogni", "usb"}, 64, "uso"},
      {{"smuta-ogni", "usb", "0.01"}, 64, "secondi non validi"},
      {{"smuta-ogni", "usb", "ogni tanto"}, 64, "secondi non validi"},
      {{"smuta-ogni", "cuffie", "2"}, 1, "non ha muto"},
      {{"smuta-ogni", "nessuno-così", "2"}, 1, "nessun dispositivo"},
      {{"orologio-aggregato"}, 64, "uso: orologio-aggregato sì|no"},
      {{"permesso-audio", "forse"}, 64, "uso"},
      {{"flussi-aggregato", "sì"}, 64, "uso: flussi-aggregato reali|solo-tap"},
      {{"zeri", "2"}, 64, "uso: zeri"},
      {{"zeri", "-1", "2"}, 64, "uso: zeri"},
      {{"zeri", "1", "0"}, 64, "uso: zeri"},
      {{"formato-tap", "--hz", "44100", "--segue-dispositivo"}, 64, "uso"},
  };
  // Snapshot compared in JSON form at the end, so a partial write by any refused command shows up.
  StatoAudioMac prima = Stato();
  for (const auto& c : casi) {
    Esito r = Macsim(c.argomenti);
    EXPECT_EQ(r.codice, c.codice) << c.argomenti[0];
    EXPECT_NE(r.err.find(c.messaggio), std::string::npos) << c.argomenti[0] << ": " << r.err;
  }
  EXPECT_EQ(nlohmann::json(Stato()), nlohmann::json(prima));
}

}  // namespace
}  // namespace simmac
