// captorio end to end: the real program on the shared simulated Mac, read
// as the Electron parent reads it.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comune/prove/cartella_temporanea.h"
#include "comune/prove/figlio.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

namespace captorio::e2e {
namespace {

using comune::prove::AdozioneOrfani;
using comune::prove::CartellaTemporanea;
using comune::prove::Esito;
using comune::prove::Figlio;
using comune::prove::OpzioniFiglio;
using comune::prove::Programma;
using namespace std::chrono_literals;

constexpr piattaforma::AudioObjectID kCuffie = 43;

// Waits, looking every 10 ms, until `condizione` holds; false at the
// deadline. For conditions on standard error that must not drain standard
// output meanwhile (Figlio's own waits read both).
bool AttendiFinche(const std::function<bool()>& condizione, std::chrono::milliseconds entro) {
  const auto fine = std::chrono::steady_clock::now() + entro;
  while (!condizione()) {
    if (std::chrono::steady_clock::now() >= fine) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// How many times `testo` occurs in `tutto`.
std::size_t Occorrenze(const std::string& tutto, const std::string& testo) {
  std::size_t n = 0;
  for (std::size_t at = tutto.find(testo); at != std::string::npos; at = tutto.find(testo, at + 1)) {
    ++n;
  }
  return n;
}

class E2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cartella_.Valida());
    simmac::StatoAudioMac s = *simmac::Scenario("completo");
    s.defaultOutput = 42;
    s.riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
    ASSERT_EQ(simmac::StatoCondiviso::Crea(cartella_.Testo(), {{"audio", s}}), std::nullopt);
  }

  void Modifica(const std::function<void(simmac::StatoAudioMac&)>& cambia) {
    simmac::StatoCondiviso stato(cartella_.Testo());
    const auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
      simmac::StatoAudioMac s = doc["audio"].get<simmac::StatoAudioMac>();
      cambia(s);
      doc["audio"] = s;
      return true;
    });
    ASSERT_EQ(errore, std::nullopt);
  }
  simmac::StatoAudioMac Stato() {
    simmac::StatoCondiviso stato(cartella_.Testo());
    return stato.Leggi()["audio"].get<simmac::StatoAudioMac>();
  }
  std::unique_ptr<Figlio> Avvia(const std::vector<std::string>& args) {
    auto p = Figlio::Avvia("captorio", args, cartella_.Testo());
    EXPECT_NE(p, nullptr);
    return p;
  }
  Esito Esegui(const std::vector<std::string>& args, std::chrono::milliseconds entro = 10s) {
    return comune::prove::Esegui("captorio", args, cartella_.Testo(), entro);
  }
  // Reads `frames` frames of `canali` floats.
  static std::vector<float> LeggiFrame(Figlio& p, std::size_t frames, std::size_t canali) {
    std::vector<float> campioni(frames * canali);
    if (!p.Leggi(campioni.data(), campioni.size() * 4, 10s)) return {};
    return campioni;
  }
  // The counting signal's frame index of each stereo frame; absent when a
  // frame is not whole (its two channels disagree) or not the signal.
  static std::optional<std::vector<std::uint64_t>> Indici(const std::vector<float>& campioni) {
    std::vector<std::uint64_t> indici;
    for (std::size_t i = 0; i + 1 < campioni.size(); i += 2) {
      std::uint64_t f0 = 0, f1 = 0;
      std::uint32_t c0 = 0, c1 = 0;
      if (!simmac::DecodificaCampioneConteggio(campioni[i], &f0, &c0) ||
          !simmac::DecodificaCampioneConteggio(campioni[i + 1], &f1, &c1) || c0 != 0 || c1 != 1 ||
          f0 != f1) {
        return std::nullopt;
      }
      indici.push_back(f0);
    }
    return indici;
  }
  // Frames missing between consecutive indices (a repeat or reorder counts
  // as a failure through the return of nullopt).
  static std::optional<std::uint64_t> Mancanti(const std::vector<std::uint64_t>& indici) {
    constexpr std::uint64_t kPeriodo = std::uint64_t{1} << 21;
    std::uint64_t mancanti = 0;
    for (std::size_t i = 1; i < indici.size(); ++i) {
      const std::uint64_t passo = (indici[i] - indici[i - 1]) % kPeriodo;
      if (passo == 0 || passo > kPeriodo / 2) return std::nullopt;
      mancanti += passo - 1;
    }
    return mancanti;
  }
  CartellaTemporanea cartella_{"captorio-e2e"};
};

// The header line; Riga() gives a line only when its '\n' arrived.
constexpr const char* kHeaderStereo =
    "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}";

TEST_F(E2E, WithoutASimulatedMacTheSystemIsTooOld) {
  const Esito e = comune::prove::Esegui("captorio", {"stream"});
  EXPECT_EQ(e.codice, 10);
  EXPECT_EQ(e.err,
            "[captorio][ERRORE] le Core Audio Process Taps richiedono macOS 14.2+ (exit 10)\n");
  EXPECT_EQ(e.out, "");
}

TEST_F(E2E, StreamsEveryFrameOnceInOrderThenStopsOnSigterm) {
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  const auto campioni = LeggiFrame(*p, 24000, 2);  // half a second
  ASSERT_EQ(campioni.size(), 48000u);
  const auto indici = Indici(campioni);
  ASSERT_TRUE(indici);
  EXPECT_EQ(Mancanti(*indici), 0u);
  p->Segnale(SIGTERM);
  EXPECT_EQ(p->AttendiUscita(), 0);
  EXPECT_NE(p->Stderr().find("[captorio] uscita con code=0 (frame catturati totali="),
            std::string::npos)
      << p->Stderr();
  const simmac::StatoAudioMac s = Stato();
  EXPECT_TRUE(s.taps.empty());
  EXPECT_TRUE(s.aggregati.empty());
}

TEST_F(E2E, MonoAndSixChannelTaps) {
  struct Caso {
    std::uint32_t canali;
    const char* header;
  } casi[] = {
      {1, "{\"proto\":1,\"sampleRate\":44100,\"channels\":1,\"format\":\"f32le\"}"},
      {6, "{\"proto\":1,\"sampleRate\":44100,\"channels\":2,\"format\":\"f32le\"}"},
  };
  for (const Caso& c : casi) {
    Modifica([&](simmac::StatoAudioMac& s) {
      s.tapFormat = {44100, piattaforma::kAudioFormatLinearPCM,
                     piattaforma::kFormatFlagIsFloat | piattaforma::kFormatFlagIsPacked,
                     4 * c.canali, 1, 4 * c.canali, c.canali, 32, 0};
      for (auto& d : s.dispositivi) d.nominalSampleRate = 44100;
    });
    auto p = Avvia({"stream"});
    EXPECT_EQ(p->Riga(), c.header);
    const std::size_t uscita = c.canali == 1 ? 1 : 2;
    const auto campioni = LeggiFrame(*p, 4410, uscita);
    ASSERT_EQ(campioni.size(), 4410 * uscita);
    // Recover the frame index from channel 0 (mono) or from the mean of the
    // even channels, and check each frame's values against the signal.
    bool ok = true;
    std::uint64_t primo = 0;
    std::uint32_t canale = 0;
    if (c.canali == 1) {
      ok = simmac::DecodificaCampioneConteggio(campioni[0], &primo, &canale);
    } else {
      // Try the frames around: the mean of channels 0, 2, 4 of frame f.
      ok = false;
      for (std::uint64_t f = 0; f < (1u << 21) && !ok; ++f) {
        const double sx = (double(simmac::CampioneConteggio(f, 0)) + simmac::CampioneConteggio(f, 2) +
                           simmac::CampioneConteggio(f, 4)) / 3;
        if (static_cast<float>(sx) == campioni[0]) {
          primo = f;
          ok = true;
        }
      }
    }
    ASSERT_TRUE(ok) << c.canali;
    for (std::size_t i = 0; i < 4410 && ok; ++i) {
      const std::uint64_t f = primo + i;
      if (c.canali == 1) {
        ok = campioni[i] == simmac::CampioneConteggio(f, 0);
      } else {
        const double sx = (double(simmac::CampioneConteggio(f, 0)) + simmac::CampioneConteggio(f, 2) +
                           simmac::CampioneConteggio(f, 4)) / 3;
        const double dx = (double(simmac::CampioneConteggio(f, 1)) + simmac::CampioneConteggio(f, 3) +
                           simmac::CampioneConteggio(f, 5)) / 3;
        ok = campioni[i * 2] == static_cast<float>(sx) && campioni[i * 2 + 1] == static_cast<float>(dx);
      }
    }
    EXPECT_TRUE(ok) << c.canali << " channels";
    p->Segnale(SIGINT);
    EXPECT_EQ(p->AttendiUscita(), 0);
  }
}

TEST_F(E2E, DefaultOutputSwitchRebuildsWithoutANewHeader) {
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  auto prima = LeggiFrame(*p, 9600, 2);
  Modifica([](simmac::StatoAudioMac& s) { s.defaultOutput = kCuffie; });
  ASSERT_TRUE(p->AttendiStderr("[captorio] primer P2 riprodotto", 10s));
  ASSERT_TRUE(p->AttendiStderr("default output CAMBIATO", 10s));
  // Wait for the second primer, after the rebuild.
  (void)AttendiFinche([&] { return Occorrenze(p->Stderr(), "primer P2") >= 2; }, 10s);
  const auto dopo = LeggiFrame(*p, 24000, 2);
  p->Segnale(SIGTERM);
  EXPECT_EQ(p->AttendiUscita(), 0);
  std::vector<float> tutti = prima;
  tutti.insert(tutti.end(), dopo.begin(), dopo.end());
  ASSERT_EQ(tutti.size(), (9600u + 24000u) * 2);
  const auto indici = Indici(tutti);
  ASSERT_TRUE(indici) << "a torn, repeated or foreign frame";
  const auto mancanti = Mancanti(*indici);
  ASSERT_TRUE(mancanti) << "a repeated or reordered frame";
  std::printf("[ misura    ] frame persi nella ricostruzione: %llu\n",
              static_cast<unsigned long long>(*mancanti));
  EXPECT_LE(*mancanti, 48000u) << "more than a second lost in the rebuild";
  const std::string err = p->Stderr();
  EXPECT_NE(err.find("device di output di default (anchor aggregate): ExternalHeadphonesDevice"),
            std::string::npos);
  const simmac::StatoAudioMac s = Stato();
  EXPECT_TRUE(s.taps.empty());
  EXPECT_TRUE(s.aggregati.empty());
}

TEST_F(E2E, SwitchToAnotherRateEndsWith14) {
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  ASSERT_EQ(LeggiFrame(*p, 4800, 2).size(), 9600u);
  Modifica([](simmac::StatoAudioMac& s) {
    s.tapFormat.mSampleRate = 44100;
    s.defaultOutput = kCuffie;
  });
  EXPECT_EQ(p->AttendiUscita(), 14);
  EXPECT_NE(p->Stderr().find("[captorio][ERRORE] formato del tap CAMBIATO col device nuovo "
                             "(48000Hz/2ch -> 44100Hz/2ch): l'header non può raccontarlo, esco "
                             "(exit 14)\n"),
            std::string::npos)
      << p->Stderr();
  EXPECT_NE(p->Stderr().find("uscita con code=14"), std::string::npos);
  EXPECT_TRUE(Stato().taps.empty());
}

// The rate a header announces, read from its line.
int FrequenzaDellHeader(const std::string& header) {
  return nlohmann::json::parse(header, nullptr, false).value("sampleRate", 0);
}

TEST_F(E2E, HeaderTellsTheRateTheFramesComeAt) {
  // The tap keeps stating 48 kHz; the aggregate runs at its output's rate.
  for (const double frequenza : {44100.0, 96000.0}) {
    Modifica([&](simmac::StatoAudioMac& s) {
      s.orologioAggregato = true;
      s.TrovaDispositivo(42)->nominalSampleRate = frequenza;
    });
    auto p = Avvia({"stream"});
    const std::optional<std::string> header = p->Riga();
    ASSERT_TRUE(header);
    EXPECT_EQ(FrequenzaDellHeader(*header), static_cast<int>(frequenza)) << *header;
    // Past the start-up backlog, count the frames that arrive in about four
    // seconds of the clock.
    const auto avvio = LeggiFrame(*p, static_cast<std::size_t>(frequenza / 2), 2);
    ASSERT_FALSE(avvio.empty());
    const auto inizio = std::chrono::steady_clock::now();
    const auto frames = static_cast<std::size_t>(frequenza * 4);
    const auto campioni = LeggiFrame(*p, frames, 2);
    const std::chrono::duration<double> durata = std::chrono::steady_clock::now() - inizio;
    ASSERT_EQ(campioni.size(), frames * 2);
    const double alSecondo = static_cast<double>(frames) / durata.count();
    std::printf("[ misura    ] header %d Hz, frame al secondo %.0f\n",
                FrequenzaDellHeader(*header), alSecondo);
    EXPECT_NEAR(alSecondo / FrequenzaDellHeader(*header), 1.0, 0.01) << alSecondo;
    EXPECT_NE(p->Stderr().find("il tap dichiara 48000 Hz ma l'aggregate consegna i frame a"),
              std::string::npos);
    p->Segnale(SIGTERM);
    EXPECT_EQ(p->AttendiUscita(), 0);
  }
}

TEST_F(E2E, OutputRateChangedInPlaceEndsWith14) {
  Modifica([](simmac::StatoAudioMac& s) { s.orologioAggregato = true; });
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  ASSERT_EQ(LeggiFrame(*p, 4800, 2).size(), 9600u);
  // As `macsim frequenza altoparlanti 44100` does: same device, no
  // default-output event.
  Modifica([](simmac::StatoAudioMac& s) { s.TrovaDispositivo(42)->nominalSampleRate = 44100; });
  EXPECT_EQ(p->AttendiUscita(), 14) << p->Stderr();
  EXPECT_NE(p->Stderr().find("[captorio][ERRORE] formato del tap CAMBIATO col device nuovo "
                             "(48000Hz/2ch -> 44100Hz/2ch): l'header non può raccontarlo, esco "
                             "(exit 14)\n"),
            std::string::npos)
      << p->Stderr();
  EXPECT_EQ(p->Stderr().find("default output CAMBIATO"), std::string::npos);
  EXPECT_TRUE(Stato().aggregati.empty());
}

TEST_F(E2E, DeniedSystemAudioPermissionIsReportedAsDigitalSilence) {
  // Every call succeeds; the tap hands over exact zeros while the signal
  // plays.
  Modifica([](simmac::StatoAudioMac& s) { s.permessoAudio = false; });
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  const auto inizio = std::chrono::steady_clock::now();
  // Standard output is drained meanwhile, as the parent would.
  bool detto = false;
  while (!detto && std::chrono::steady_clock::now() - inizio < 10s) {
    ASSERT_FALSE(LeggiFrame(*p, 4800, 2).empty());
    detto = p->Stderr().find("[captorio] solo silenzio digitale da ~5 s: permesso di "
                             "registrazione dell'audio di sistema negato, o cuffia in modalità "
                             "chiamata?\n") != std::string::npos;
  }
  EXPECT_TRUE(detto) << p->Stderr();
  p->Segnale(SIGTERM);
  EXPECT_EQ(p->AttendiUscita(), 0);
}

TEST_F(E2E, AUsbHeadsetAsOutputStreamsThePlayedSignalWithItsMicrophoneShut) {
  constexpr piattaforma::AudioObjectID kCuffiaUsb = 50;
  Modifica([](simmac::StatoAudioMac& s) {
    simmac::SimDispositivo cuffia;
    cuffia.id = kCuffiaUsb;
    cuffia.uid = "AppleUSBAudioEngine:Acme:Cuffia USB:0002:1";
    cuffia.name = "Cuffia USB";
    cuffia.transport = piattaforma::transport::kUSB;
    cuffia.canaliIngresso = 1;
    cuffia.canaliUscita = 2;
    cuffia.mutiIngresso[0] = simmac::SimMuto{};
    s.dispositivi.push_back(cuffia);
    s.defaultOutput = kCuffiaUsb;
    // The aggregate lists the headset's microphone stream before the tap's.
    s.flussiSottoDispositivi = true;
  });
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  const auto campioni = LeggiFrame(*p, 24000, 2);
  ASSERT_EQ(campioni.size(), 48000u);
  const auto indici = Indici(campioni);
  ASSERT_TRUE(indici) << "not the played signal";
  EXPECT_EQ(Mancanti(*indici), 0u);
  // While it streams, nobody opened the headset's microphone.
  EXPECT_TRUE(Stato().TrovaDispositivo(kCuffiaUsb)->utentiIngresso.empty());
  p->Segnale(SIGTERM);
  EXPECT_EQ(p->AttendiUscita(), 0);
}

TEST_F(E2E, ReaderClosingThePipeEndsWith0) {
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  ASSERT_EQ(LeggiFrame(*p, 4800, 2).size(), 9600u);
  p->ChiudiStdout();
  EXPECT_EQ(p->AttendiUscita(), 0);
  EXPECT_NE(p->Stderr().find("[captorio] stdout chiuso (Electron terminato?): esco pulito\n"),
            std::string::npos);
  EXPECT_TRUE(Stato().aggregati.empty());
}

TEST_F(E2E, ReaderClosingThePipeWhileNothingFlowsEndsWithinASecond) {
  // The output's clock ticks once a minute: no IO cycle, nothing to write.
  Modifica([](simmac::StatoAudioMac& s) {
    for (auto& d : s.dispositivi) {
      if (d.id == 42) {
        d.nominalSampleRate = 1000;
        d.bufferFrameSize = 65536;
      }
    }
  });
  auto p = Avvia({"stream"});
  ASSERT_TRUE(p->Riga());
  ASSERT_TRUE(p->AttendiStderr("[captorio] primer P2 riprodotto", 10s));
  p->ChiudiStdout();
  const auto chiuso = std::chrono::steady_clock::now();
  const std::optional<int> codice = p->AttendiUscita(5s);
  const auto durata = std::chrono::steady_clock::now() - chiuso;
  ASSERT_EQ(codice, 0) << p->Stderr();
  EXPECT_LT(durata, 1s);
  EXPECT_NE(p->Stderr().find("[captorio] stdout chiuso (Electron terminato?): esco pulito\n"),
            std::string::npos);
  EXPECT_NE(p->Stderr().find("frame catturati totali=0)"), std::string::npos) << "audio flowed";
  EXPECT_TRUE(Stato().aggregati.empty());
}

TEST_F(E2E, StalledReaderLosesFramesThenRecovers) {
  auto p = Avvia({"stream"});
  EXPECT_EQ(p->Riga(), kHeaderStereo);
  // Stop reading: the pipe fills, then the 4-second ring; the health report
  // says so every 5 s with a growing total.
  std::vector<unsigned long long> totali;
  // Only standard error is read meanwhile: standard output must fill.
  (void)AttendiFinche(
      [&] {
        totali.clear();
        const std::string err = p->Stderr();
        for (std::size_t at = err.find("[captorio] overflow ring: "); at != std::string::npos;
             at = err.find("[captorio] overflow ring: ", at + 1)) {
          totali.push_back(std::strtoull(err.c_str() + at + 26, nullptr, 10));
        }
        return totali.size() >= 2;
      },
      20s);
  ASSERT_EQ(totali.size(), 2u) << p->Stderr();
  EXPECT_GT(totali[1], totali[0]);
  // Read again: the backlog arrives whole and in order, then the stream runs
  // on without further loss.
  // The backlog is the ring's 4 s plus what the pipe held.
  const auto arretrati = LeggiFrame(*p, 48000 * 5, 2);
  const auto indiciArretrati = Indici(arretrati);
  ASSERT_TRUE(indiciArretrati);
  const auto persi = Mancanti(*indiciArretrati);
  ASSERT_TRUE(persi) << "a repeated or reordered frame";
  EXPECT_GT(*persi, 0u);
  const auto dopo = LeggiFrame(*p, 24000, 2);
  const auto indici = Indici(dopo);
  ASSERT_TRUE(indici);
  EXPECT_EQ(Mancanti(*indici), 0u);
  p->Segnale(SIGTERM);
  EXPECT_EQ(p->AttendiUscita(), 0);
}

TEST_F(E2E, ParentDeathEndsTheStream) {
  // We adopt the orphan: it is re-parented to us, not to init, and can be
  // reaped here.
  AdozioneOrfani adozione;
  if (!adozione.Attiva()) {
    GTEST_SKIP() << "this system has no subreaper: the orphaned capture could not be reaped here";
  }
  OpzioniFiglio opzioni;
  opzioni.argomenti = {Programma("captorio"), "stream"};
  opzioni.macSimulato = cartella_.Testo();
  opzioni.scartaStdout = true;
  opzioni.conPadreIntermedio = true;
  auto p = Figlio::Avvia(opzioni);
  ASSERT_NE(p, nullptr);
  // Let it stream, then kill the parent.
  EXPECT_TRUE(AttendiFinche([&] { return !Stato().aggregati.empty(); }, 10s));
  ASSERT_TRUE(p->UccidiPadre());
  EXPECT_EQ(p->AttendiUscita(), 0);
  EXPECT_TRUE(Stato().taps.empty());
}

TEST_F(E2E, Probe) {
  const Esito e = Esegui({"probe"});
  EXPECT_EQ(e.codice, 0);
  EXPECT_EQ(e.out, "{\"probe\":\"ok\",\"sampleRate\":48000,\"channels\":2}\n");
  // Sound for the aggregate's IO to start on, as the stream plays it.
  EXPECT_NE(e.err.find("[captorio] primer P2 riprodotto"), std::string::npos) << e.err;
  EXPECT_TRUE(Stato().taps.empty());
}

TEST_F(E2E, InjectedPlatformFailures) {
  struct Caso {
    const char* operazione;
    std::vector<std::string> comando;
    int codice;
    const char* riga;
  } casi[] = {
      {"CreateProcessTap", {"stream"}, 11, "AudioHardwareCreateProcessTap fallita: OSStatus=-50"},
      {"CreateAggregateDevice", {"stream"}, 13, "AudioHardwareCreateAggregateDevice fallita"},
      {"CreateIOProcID", {"probe"}, 13, "AudioDeviceCreateIOProcID fallita"},
      {"DeviceStart", {"wav", "1", "/dev/null"}, 13, "AudioDeviceStart fallita"},
      // The simulated system cannot start the device's IO thread (out of
      // memory or threads): a status, never an abort leaving the tap behind.
      {"FiloIO", {"probe"}, 13, "AudioDeviceStart fallita: OSStatus=1852797029 ('nope')"},
  };
  for (const Caso& c : casi) {
    Modifica([&](simmac::StatoAudioMac& s) {
      s.guasti = {simmac::SimGuasto{c.operazione, std::nullopt, std::nullopt, -50, -1}};
    });
    const Esito e = Esegui(c.comando);
    EXPECT_EQ(e.codice, c.codice) << c.operazione;
    EXPECT_NE(e.err.find(c.riga), std::string::npos) << e.err;
    const simmac::StatoAudioMac s = Stato();
    EXPECT_TRUE(s.taps.empty()) << c.operazione;
    EXPECT_TRUE(s.aggregati.empty()) << c.operazione;
  }
}

TEST_F(E2E, WavRecordsTheSignal) {
  const std::string file = (cartella_ / "cattura.wav").string();
  const Esito e = Esegui({"wav", "1", file}, 15s);
  EXPECT_EQ(e.codice, 0);
  EXPECT_NE(e.err.find("[captorio] 1/1s — callback="), std::string::npos) << e.err;
  std::ifstream in(file, std::ios::binary);
  const std::string dati{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(dati.size(), 58u);
  ASSERT_EQ((dati.size() - 58) % 8, 0u);
  std::uint32_t frames = 0;
  std::memcpy(&frames, dati.data() + 46, 4);
  EXPECT_EQ(dati.size(), 58u + frames * 8u);
  EXPECT_GT(frames, 40000u);  // about a second at 48 kHz
  std::vector<float> campioni((dati.size() - 58) / 4);
  std::memcpy(campioni.data(), dati.data() + 58, campioni.size() * 4);
  const auto indici = Indici(campioni);
  ASSERT_TRUE(indici);
  EXPECT_EQ(Mancanti(*indici), 0u);
}

}  // namespace
}  // namespace captorio::e2e
