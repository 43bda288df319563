/*
 * Checks EseguiComando against simulated Macs: the version gate, exact command matching, the
 * default stream and the probe output. A recording Mac checks the order of every create and
 * destroy call on success and failure paths. The last test installs the real signal handlers and
 * raises signals at the process itself.
 */
#include "processo/frame.h"

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "prove/audio_registrato.h"
#include "prove/test_mac.h"

namespace captorio {
namespace {

std::string Testo(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Frame, VersionGateComesBeforeTheCommand) {
  struct Caso {
    std::optional<piattaforma::SystemVersion> versione;
    bool ammesso;
  } casi[] = {
      {piattaforma::SystemVersion{13, 6, 0}, false},
      {piattaforma::SystemVersion{14, 1, 9}, false},
      {std::nullopt, false},  // not a Mac at all
      {piattaforma::SystemVersion{14, 2, 0}, true},
      {piattaforma::SystemVersion{15, 0, 0}, true},
  };
  for (const Caso& c : casi) {
    for (const std::vector<std::string>& argomenti :
         {std::vector<std::string>{}, {"probe"}, {"wav", "1"}, {"STREAM"}}) {
      prove::MacDiProva m;
      m.mac.Stato().versione = c.versione;
      // Setting the flag first makes a stream that passes the gate end at once; a passing command
      // only has to avoid returning 10.
      gInterrupted = 1;  // a stream that gets through ends at once
      const int codice = EseguiComando(argomenti, m.ambiente);
      if (c.ammesso) {
        EXPECT_NE(codice, 10);
      } else {
        EXPECT_EQ(codice, 10);
        // A rejected system yields exactly this one log line and creates no tap, even for "wav 1"
        // and the unknown "STREAM", which shows the gate comes before the lookup.
        EXPECT_EQ(m.log.Righe(), std::vector<std::string>{
                                     "[captorio][ERRORE] le Core Audio Process Taps richiedono "
                                     "macOS 14.2+ (exit 10)\n"});
        EXPECT_EQ(m.mac.TapCreati(), 0);
      }
    }
  }
}

TEST(Frame, UnknownCommandsPrintTheUsage) {
  // A wrong case, a trailing space, an empty string and "--help" are all unknown and return 2. The
  // usage goes to the log while standard output stays empty.
  for (const char* comando : {"Stream", "STREAM", "streamx", "probe ", "", "--help"}) {
    prove::MacDiProva m;
    EXPECT_EQ(EseguiComando({comando}, m.ambiente), 2) << comando;
    EXPECT_EQ(m.log.Tutto(),
              "uso: captorio <comando>\n"
              "  stream           streaming PCM f32le su stdout (produzione)\n"
              "  probe            apre e chiude il tap (pre-warm TCC), exit 0 se ok\n"
              "  wav <sec> <file> banco di collaudo: cattura N secondi in un .wav\n");
    m.ChiudiScrittura();
    EXPECT_TRUE(m.Uscita().empty());
    EXPECT_EQ(m.mac.TapCreati(), 0);
  }
}

TEST(Frame, NoArgumentMeansStream) {
  prove::MacDiProva m;
  gInterrupted = 1;
  EXPECT_EQ(EseguiComando({}, m.ambiente), 0);
  // Even a stream stopped at once writes its JSON header, starting {"proto":1, before ending.
  EXPECT_TRUE(Testo(m.Uscita()).starts_with("{\"proto\":1,"));
  // Extra arguments of stream are ignored.
  prove::MacDiProva n;
  gInterrupted = 1;
  EXPECT_EQ(EseguiComando({"stream", "extra"}, n.ambiente), 0);
  EXPECT_TRUE(Testo(n.Uscita()).starts_with("{\"proto\":1,"));
}

TEST(Probe, PrintsTheDeliveredRateWithTheTapsOwnChannelsAndLeavesNothing) {
  prove::MacDiProva m;
  // The tap states 48 kHz; the frames come at the output's rate.
  m.ImpostaFormato(48000, 6, prove::kFloat);
  // The probe must report the aggregate's rate, shown as the integer 44100, but the tap's own 6
  // channels.
  m.ImpostaFrequenza(prove::kAltoparlanti, 44100.5);
  EXPECT_EQ(EseguiComando({"probe", "ignored"}, m.ambiente), 0);
  m.ChiudiScrittura();
  EXPECT_EQ(Testo(m.Uscita()), "{\"probe\":\"ok\",\"sampleRate\":44100,\"channels\":6}\n");
  // The primer's 400 ms, then 300 ms more with the IO running.
  EXPECT_EQ(m.orologio.Trascorso(), std::chrono::milliseconds(700));
  EXPECT_EQ(m.mac.AggregatiCreati(), 1);
  EXPECT_EQ(m.mac.CodeCreate(), 1);  // the primer, so that the IO starts
  EXPECT_TRUE(m.log.Contiene("[captorio] primer P2 riprodotto"));
  EXPECT_EQ(m.mac.OggettiVivi(), 0);
  EXPECT_EQ(m.stato.gRing.samples, nullptr);
}

TEST(Probe, Failures) {
  struct Caso {
    const char* operazione;
    int codice;
  } casi[] = {{"CreateProcessTap", 11}, {"CreateAggregateDevice", 13}, {"DeviceStart", 13}};
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    m.mac.Fallisci(c.operazione, -50);
    EXPECT_EQ(EseguiComando({"probe"}, m.ambiente), c.codice) << c.operazione;
    m.ChiudiScrittura();
    EXPECT_TRUE(m.Uscita().empty()) << c.operazione;
    EXPECT_EQ(m.mac.OggettiVivi(), 0) << c.operazione;
  }
  prove::MacDiProva m;
  m.ImpostaFormato(48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16);
  EXPECT_EQ(EseguiComando({"probe"}, m.ambiente), 12);
  EXPECT_EQ(m.mac.OggettiVivi(), 0);
}

// Every command acquires tap, ring and aggregate in that order and releases
// them in the reverse order, on its success path and on its failure paths.
TEST(Frame, EveryCommandReleasesInReverseOrder) {
  // These are the calls of a full run, in order: start-up first, then teardown in reverse.
  const std::vector<std::string> kTutto = {
      "CreateProcessTap", "CreateAggregateDevice", "CreateIOProcID",         "DeviceStart",
      "DeviceStop",       "DestroyIOProcID",       "DestroyAggregateDevice", "DestroyProcessTap"};
  struct Caso {
    const char* nome;
    std::vector<std::string> argomenti;
    std::function<void(prove::MacDiProva&)> guasto;
    int codice;
    std::vector<std::string> chiamate;
  } casi[] = {
      {"probe", {"probe"}, [](auto&) {}, 0, kTutto},
      {"probe, aggregate refused", {"probe"},
       [](auto& m) { m.mac.Fallisci("CreateAggregateDevice", -50); }, 13,
       {"CreateProcessTap", "CreateAggregateDevice", "DestroyProcessTap"}},
      {"stream, stopped at once", {"stream"}, [](auto&) { gInterrupted = 1; }, 0, kTutto},
      {"stream, reader gone before the header", {"stream"}, [](auto& m) { m.ChiudiLettura(); },
       0, {"CreateProcessTap", "DestroyProcessTap"}},
      {"stream, consumer thread refused", {"stream"},
       [](auto& m) { m.sistema.filoFallisce = true; }, 13, kTutto},
      {"wav, start refused", {"wav", "1", "/nessuna/cartella/prova.wav"},
       [](auto& m) { m.mac.Fallisci("DeviceStart", -50); }, 13,
       {"CreateProcessTap", "CreateAggregateDevice", "CreateIOProcID", "DeviceStart",
        "DestroyIOProcID", "DestroyAggregateDevice", "DestroyProcessTap"}},
      {"wav, consumer thread refused", {"wav", "1", "/nessuna/cartella/prova.wav"},
       [](auto& m) { m.sistema.filoFallisce = true; }, 13, kTutto},
  };
  // A reader gone before the header only creates and destroys the tap. A refused DeviceStart skips
  // DeviceStop but still destroys the IOProc, aggregate and tap. A refused consumer thread runs
  // the full list and returns 13.
  for (const Caso& c : casi) {
    prove::MacRegistrato r;
    c.guasto(r.m);
    EXPECT_EQ(EseguiComando(c.argomenti, r.ambiente), c.codice) << c.nome;
    EXPECT_EQ(r.CicloDiVita(), c.chiamate) << c.nome;
    // The flag being false means the ring was already freed when the tap was destroyed.
    EXPECT_EQ(r.ringAllaDistruzioneDelTap, false) << "the ring goes before the tap: " << c.nome;
    EXPECT_EQ(r.m.stato.gRing.samples, nullptr) << c.nome;
    EXPECT_EQ(r.m.mac.OggettiVivi(), 0) << c.nome;
  }
}

TEST(Segnali, StopOnlySetsTheFlagAndPipeIsIgnored) {
  // The current actions are saved here and restored at the end, so other tests in the process keep
  // their handlers.
  struct sigaction vecchi[3];
  sigaction(SIGINT, nullptr, &vecchi[0]);
  sigaction(SIGTERM, nullptr, &vecchi[1]);
  sigaction(SIGPIPE, nullptr, &vecchi[2]);
  InstallaGestoriSegnali();
  gInterrupted = 0;
  std::raise(SIGTERM);
  EXPECT_EQ(gInterrupted.load(), 1);
  gInterrupted = 0;
  std::raise(SIGINT);
  EXPECT_EQ(gInterrupted.load(), 1);
  gInterrupted = 0;
  // Because SIGPIPE is ignored, raise returns, the process survives and the flag stays 0.
  std::raise(SIGPIPE);  // still alive
  EXPECT_EQ(gInterrupted.load(), 0);
  sigaction(SIGINT, &vecchi[0], nullptr);
  sigaction(SIGTERM, &vecchi[1], nullptr);
  sigaction(SIGPIPE, &vecchi[2], nullptr);
}

}  // namespace
}  // namespace captorio
