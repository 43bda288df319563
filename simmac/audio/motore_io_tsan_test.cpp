/*
 * Drives MotoreIO over a fake clock and a source that returns the fixture's CicloIO, with a proc
 * that records each call's timestamps and the channel 0 samples of its input into a Registro the
 * test thread waits on. The tests check deadline pacing and sample times, that a stopped proc is
 * not called again, that tap frame counts carry over to a new device, that a proc can stop itself,
 * silent input without a tap, and a thread refused at start.
 */
#include "audio/motore_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>

#include "prove/orologio_cicli_finto.h"
#include "spazio_limitato.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

// What a proc saw, for the test thread to wait on.
struct Registro {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::uint64_t> orariHost;
  std::vector<double> tempiCampione;
  std::vector<float> primiCampioni;  // channel 0 of every frame
  std::uint32_t nBuffer = 0;
  // Atomics because the proc reads and sets them on the IO thread without taking m.
  std::atomic<bool> nonDeveCorrere{false};
  std::atomic<bool> corsoQuandoVietato{false};
  MotoreIO* motore = nullptr;  // for a proc that stops itself
  // The call count after which the proc stops itself; -1 means never.
  int fermaDopo = -1;

  // Waits up to 20 s for at least `chiamate` calls; false on timeout.
  bool AttendiChiamate(std::size_t chiamate) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20),
                       [&] { return orariHost.size() >= chiamate; });
  }
};

OSStatus Proc(AudioObjectID device, const AudioTimeStamp* adesso, const AudioBufferList* ingresso,
              const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* cliente) {
  auto* registro = static_cast<Registro*>(cliente);
  // nonDeveCorrere is set once the test has seen Ferma return, so any call after that is recorded
  // here.
  if (registro->nonDeveCorrere) registro->corsoQuandoVietato = true;
  bool fermaOra = false;
  {
    std::lock_guard<std::mutex> lock(registro->m);
    registro->orariHost.push_back(adesso->mHostTime);
    registro->tempiCampione.push_back(adesso->mSampleTime);
    registro->nBuffer = ingresso->mNumberBuffers;
    const auto* campioni = static_cast<const float*>(ingresso->mBuffers[0].mData);
    std::uint32_t passo = ingresso->mBuffers[0].mNumberChannels;
    // Input is interleaved, so each frame's channel 0 lies `passo` floats after the previous one:
    // with 2 channels, floats 0, 2, 4 and so on.
    for (std::uint32_t f = 0; f < ingresso->mBuffers[0].mDataByteSize / 4 / passo; ++f) {
      registro->primiCampioni.push_back(campioni[f * passo]);
    }
    fermaOra = registro->fermaDopo >= 0 &&
               static_cast<int>(registro->orariHost.size()) == registro->fermaDopo;
  }
  registro->cv.notify_all();
  // Called after m is released, on the IO thread with mutexChiamate held; Ferma skips its wait on
  // its own thread.
  if (fermaOra) registro->motore->Ferma(device, 1);
  return kNoError;
}

class ProvaMotoreIO : public ::testing::Test {
 protected:
  // inizio_ is read from the fake clock before any thread starts; the first test expects every
  // deadline to be paced from it.
  ProvaMotoreIO()
      : orologio_(std::make_shared<OrologioCicliFinto>()),
        inizio_(orologio_->AdessoNs()),
        motore_(orologio_, [this](AudioObjectID) -> std::optional<CicloIO> {
          std::lock_guard<std::mutex> lock(mutexCiclo_);
          return ciclo_;
        }) {
    ciclo_.frequenza = 44100;
    ciclo_.frames = 512;
    ciclo_.tap = 1000;
    ciclo_.formato = {
        44100, kAudioFormatLinearPCM, kFormatFlagIsFloat | kFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
    ciclo_.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  }

  std::shared_ptr<OrologioCicliFinto> orologio_;
  std::int64_t inizio_;
  std::mutex mutexCiclo_;
  CicloIO ciclo_;
  // Declared last so it is destroyed first: its destructor stops every thread before ciclo_ and
  // mutexCiclo_, which the source uses, go away.
  MotoreIO motore_;
};

TEST_F(ProvaMotoreIO, CyclesArePacedFromTheStartAndCountFrames) {
  Registro registro;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &registro));
  ASSERT_TRUE(registro.AttendiChiamate(200));
  motore_.Ferma(77, 1);
  EXPECT_FALSE(motore_.InEsecuzione(77));
  std::lock_guard<std::mutex> lock(registro.m);
  for (std::size_t k = 0; k < registro.orariHost.size(); ++k) {
    // Cycle k's host time is its deadline and its sample time 512 times k, e.g. 1024 for the third
    // call.
    ASSERT_EQ(static_cast<std::int64_t>(registro.orariHost[k]),
              ScadenzaCiclo(inizio_, 44100, 512, k))
        << k;
    ASSERT_EQ(registro.tempiCampione[k], 512.0 * k);
  }
  ASSERT_EQ(registro.primiCampioni.size(), registro.orariHost.size() * 512);
  for (std::size_t f = 0; f < registro.primiCampioni.size(); ++f) {
    std::uint64_t frame = 0;
    std::uint32_t canale = 9;
    ASSERT_TRUE(DecodificaCampioneConteggio(registro.primiCampioni[f], &frame, &canale));
    ASSERT_EQ(frame, f % kPeriodoConteggio);
    ASSERT_EQ(canale, 0u);
  }
}

TEST_F(ProvaMotoreIO, AStoppedProcIsNeverCalledAgain) {
  Registro primo, secondo;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &primo));
  ASSERT_TRUE(motore_.Avvia(77, 2, Proc, &secondo));
  ASSERT_TRUE(primo.AttendiChiamate(20));
  motore_.Ferma(77, 1);
  // Set only after Ferma returns, which must leave proc 1 neither running nor due again.
  primo.nonDeveCorrere = true;
  EXPECT_TRUE(motore_.InEsecuzione(77));
  EXPECT_FALSE(motore_.InEsecuzione(77, 1));
  // The device keeps cycling for the other proc.
  std::size_t visti = 0;
  {
    std::lock_guard<std::mutex> lock(secondo.m);
    visti = secondo.orariHost.size();
  }
  // Fifty more calls of the second proc are fifty chances for the first to run if it were still
  // listed.
  ASSERT_TRUE(secondo.AttendiChiamate(visti + 50));
  motore_.Ferma(77, 2);
  EXPECT_FALSE(primo.corsoQuandoVietato);
}

TEST_F(ProvaMotoreIO, TapFramesContinueOnANewDeviceAndRateChangesReanchor) {
  Registro a;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &a));
  ASSERT_TRUE(a.AttendiChiamate(3));
  motore_.Ferma(77, 1);
  std::size_t frameA;
  {
    std::lock_guard<std::mutex> lock(a.m);
    // One sample is recorded per frame delivered, which matches the tap's count because Ferma
    // waits out a cycle that has already counted its frames.
    frameA = a.primiCampioni.size();
  }
  {
    std::lock_guard<std::mutex> lock(mutexCiclo_);
    // Device 78's thread reads 256 from the source at start, so its cycles carry 256 frames.
    ciclo_.frames = 256;
  }
  Registro b;
  ASSERT_TRUE(motore_.Avvia(78, 1, Proc, &b));
  ASSERT_TRUE(b.AttendiChiamate(3));
  motore_.Ferma(78, 1);
  std::lock_guard<std::mutex> lock(b.m);
  std::uint64_t frame = 0;
  ASSERT_TRUE(DecodificaCampioneConteggio(b.primiCampioni[0], &frame, nullptr));
  EXPECT_EQ(frame, frameA);  // the tap's count goes on where device 77 left it
  EXPECT_EQ(b.primiCampioni.size() % 256, 0u);
}

TEST_F(ProvaMotoreIO, AProcMayStopItselfFromItsOwnThread) {
  Registro registro;
  registro.motore = &motore_;
  registro.fermaDopo = 5;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &registro));
  ASSERT_TRUE(registro.AttendiChiamate(5));
  // Wait until the thread has processed the stop.
  const auto scadenza = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (motore_.InEsecuzione(77) && std::chrono::steady_clock::now() < scadenza) std::this_thread::yield();
  EXPECT_FALSE(motore_.InEsecuzione(77));
  std::lock_guard<std::mutex> lock(registro.m);
  // Exactly five calls: after the fifth, ferma is set and the loop ends without waiting for
  // another deadline.
  EXPECT_EQ(registro.orariHost.size(), 5u);
}

TEST_F(ProvaMotoreIO, WithoutATapTheInputIsSilence) {
  {
    std::lock_guard<std::mutex> lock(mutexCiclo_);
    ciclo_.tap.reset();
    // One input channel and no tap: the input is expected silent.
    ciclo_.canaliIngresso = 1;
  }
  Registro registro;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &registro));
  ASSERT_TRUE(registro.AttendiChiamate(2));
  {
    std::lock_guard<std::mutex> lock(registro.m);
    EXPECT_EQ(registro.primiCampioni.at(0), 0.0f);  // no tap: silent input
  }
  motore_.Ferma(77, 1);
}


// A device thread that cannot be created (no room for its stack) must make
// Start fail and leave the engine as it was, not throw std::system_error out
// of std::thread into the program.
TEST_F(ProvaMotoreIO, AThreadThatCannotStartFailsTheStartAndLeavesNothingBehind) {
  if (!piattaforma::SpazioLimitabile()) {
    GTEST_SKIP() << "no enforced address-space limit here (sanitizer, or macOS)";
  }
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The child exits 0 only when Avvia returned false and neither the device nor the proc is
  // running; _Exit skips the child's destructors, the engine's included, and code 4 flags a limit
  // that could not be set.
  EXPECT_EXIT(
      {
        Registro registro;
        // Room for small allocations, none for a thread's stack.
        if (!piattaforma::LimitaSpazioIndirizzi(1u << 20)) std::_Exit(4);
        bool avviato = motore_.Avvia(77, 1, Proc, &registro);
        std::_Exit(!avviato && !motore_.InEsecuzione(77) && !motore_.InEsecuzione(77, 1) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace simmac
