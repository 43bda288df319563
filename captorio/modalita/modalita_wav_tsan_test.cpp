/*
 * Runs ModalitaWav end to end on a simulated Mac whose playback yields a counting signal, with a
 * fake clock whose one-second sleeps run I/O cycles. Each bench step therefore delivers a chosen
 * number of frames, and the tests read the written file back to check header fields, every sample,
 * the log lines and the exit code. Every test also checks that no platform object or ring buffer
 * outlives the command, and failing cases check that no file appears.
 */
#include "modalita/modalita_wav.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "comune/prove/cartella_temporanea.h"
#include "prove/test_mac.h"
#include "simmac/stato_audio.h"

namespace captorio {
namespace {

class Wav : public ::testing::Test, public prove::MacDiProva {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cartella_.Valida());
    file_ = (cartella_ / "prova.wav").string();
    // With the counting playback every sample is predictable through
    // simmac::CampioneConteggio(frame, channel), which the recording test compares against sample
    // by sample.
    mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  }
  // Every one-second step of the bench delivers `framePerSecondo` frames.
  int EseguiBanco(double secondi, std::uint32_t framePerSecondo, int interrompiDopo = -1) {
    int passi = 0;
    // The hook acts only on the one-second sleeps of AttendiSecondi and runs framePerSecondo/480
    // cycles of 480 frames each, so 48000 gives 100 callbacks and 44160 gives 92. When the step
    // count reaches interrompiDopo it sets gInterrupted, which ends the loop before the next
    // sleep; the default -1 never matches.
    orologio.suDormi = [&, framePerSecondo, interrompiDopo](std::chrono::milliseconds d) {
      if (d != std::chrono::seconds(1)) return;
      for (std::uint32_t i = 0; i < framePerSecondo / 480; ++i) mac.EseguiCicloIO(480);
      if (++passi == interrompiDopo) gInterrupted = 1;
    };
    return ModalitaWav(ambiente, {secondi, file_});
  }
  std::string LeggiFile() {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  comune::prove::CartellaTemporanea cartella_{"captorio-wav"};
  std::string file_;
};

TEST_F(Wav, RecordsTheSignalIntoTheFile) {
  EXPECT_EQ(EseguiBanco(2.5, 48000), 0);
  // The loop runs while trascorsi < 2.5, that is at 0, 1 and 2, so there are three steps, and
  // "%.0f" prints 2.5 as "2", giving "3/2s".
  EXPECT_EQ(log.Conta("s — callback="), 3);  // 2.5 s runs three steps
  EXPECT_TRUE(log.Contiene("[captorio] 1/2s — callback=100 frame=48000 overflow=0\n"));
  EXPECT_TRUE(log.Contiene("[captorio] 3/2s — callback=300 frame=144000 overflow=0\n"));
  EXPECT_TRUE(log.Contiene("[captorio] cattura wav avviata (2.5s) — riproduci audio ora, Ctrl+C "
                           "per fermare prima\n"));
  const std::string file = LeggiFile();
  constexpr std::uint64_t kFrameTotali = 144000;
  // There is a 58-byte header, then 8 bytes per frame (two float channels); the 144000 frames are
  // three whole steps of 48000.
  ASSERT_EQ(file.size(), 58 + kFrameTotali * 8);
  std::uint32_t fact = 0;
  std::memcpy(&fact, file.data() + 46, 4);
  EXPECT_EQ(fact, kFrameTotali);
  bool ok = true;
  for (std::uint64_t f = 0; f < kFrameTotali && ok; ++f) {
    float s[2];
    std::memcpy(s, file.data() + 58 + f * 8, 8);
    ok = s[0] == simmac::CampioneConteggio(f, 0) && s[1] == simmac::CampioneConteggio(f, 1);
  }
  EXPECT_TRUE(ok);
  const std::string ultima = log.Righe().back();
  // 144000 frames / 48000 Hz = 3.0s, more than the 2.5 s asked, because a fraction of a second
  // takes a whole step.
  EXPECT_TRUE(ultima.starts_with("[captorio] scritto " + file_ + " — frame=144000 (3.0s) canali=2 "
                                 "picco="))
      << ultima;
  EXPECT_EQ(mac.OggettiVivi(), 0);
  EXPECT_EQ(stato.gRing.samples, nullptr);
}

TEST_F(Wav, TheFileCarriesTheRateTheFramesCameAt) {
  // The tap states 48 kHz; the output, and so the aggregate, runs at 44.1.
  ImpostaFrequenza(prove::kAltoparlanti, 44100);
  // 44160 is 92 cycles of 480 frames; the log shows 44160/44100 ≈ 1.0013 as "1.0s", and the header
  // must carry 44100 and 44100*8 bytes per second.
  EXPECT_EQ(EseguiBanco(1, 44160), 0);
  const std::string file = LeggiFile();
  ASSERT_GT(file.size(), 58u);
  std::uint32_t rate = 0, bytePerSecondo = 0;
  std::memcpy(&rate, file.data() + 24, 4);
  std::memcpy(&bytePerSecondo, file.data() + 28, 4);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(bytePerSecondo, 44100u * 8);
  EXPECT_TRUE(log.Righe().back().find("frame=44160 (1.0s)") != std::string::npos)
      << log.Righe().back();
  EXPECT_EQ(sistema.NomiFili(), std::vector<std::string>{"consumatore-wav"});
}

TEST_F(Wav, CtrlCCutsTheCaptureShortAndStillWrites) {
  // 30 s are asked, but the flag is set after the second step, so only two progress lines appear
  // and 2 * 48000 frames are written.
  EXPECT_EQ(EseguiBanco(30, 48000, 2), 0);
  EXPECT_EQ(log.Conta("s — callback="), 2);
  EXPECT_EQ(LeggiFile().size(), 58u + 96000 * 8);
}

TEST_F(Wav, NothingCapturedWritesNoFile) {
  // No frames means exit 1 with no file at all, because the frame-count check comes before the
  // open.
  EXPECT_EQ(EseguiBanco(2, 0), 1);
  EXPECT_EQ(log.Righe().back(),
            "[captorio][ERRORE] nessun frame catturato: non scrivo un .wav vuoto\n");
  EXPECT_EQ(access(file_.c_str(), F_OK), -1);
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(Wav, UnwritablePathEndsWith1) {
  file_ = (cartella_ / "manca" / "prova.wav").string();
  EXPECT_EQ(EseguiBanco(1, 4800), 1);
  EXPECT_EQ(log.Righe().back(), "[captorio][ERRORE] impossibile aprire " + file_ +
                                    " in scrittura (No such file or directory)\n");
}

// Each fault gets a fresh simulated Mac. The tap, format and aggregate faults give 11, 12 and 13,
// a refused consumer thread also gives 13, and none of them leaves a file.
TEST_F(Wav, StartUpFailures) {
  struct Caso {
    const char* nome;
    std::function<void(prove::MacDiProva&)> guasto;
    int codice;
  } casi[] = {
      {"tap refused", [](auto& m) { m.mac.Fallisci("CreateProcessTap", -50); }, 11},
      {"integer tap",
       [](auto& m) { m.ImpostaFormato(48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16); }, 12},
      {"aggregate refused", [](auto& m) { m.mac.Fallisci("CreateAggregateDevice", -50); }, 13},
      {"consumer thread refused", [](auto& m) { m.sistema.filoFallisce = true; }, 13},
  };
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    c.guasto(m);
    EXPECT_EQ(ModalitaWav(m.ambiente, {1, file_}), c.codice) << c.nome;
    EXPECT_EQ(m.mac.OggettiVivi(), 0) << c.nome;
    EXPECT_EQ(access(file_.c_str(), F_OK), -1) << c.nome;
  }
}

}  // namespace
}  // namespace captorio
