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
struct Log {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::uint64_t> hostTimes;
  std::vector<double> sampleTimes;
  std::vector<float> firstSamples;  // channel 0 of every frame
  std::uint32_t buffers = 0;
  std::atomic<bool> mustNotRun{false};
  std::atomic<bool> ranWhenForbidden{false};
  MotoreIO* motore = nullptr;  // for a proc that stops itself
  int stopAfter = -1;

  bool WaitFor(std::size_t calls) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return hostTimes.size() >= calls; });
  }
};

OSStatus Proc(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input,
              const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* client) {
  auto* log = static_cast<Log*>(client);
  if (log->mustNotRun) log->ranWhenForbidden = true;
  bool stopNow = false;
  {
    std::lock_guard<std::mutex> lock(log->m);
    log->hostTimes.push_back(now->mHostTime);
    log->sampleTimes.push_back(now->mSampleTime);
    log->buffers = input->mNumberBuffers;
    const auto* samples = static_cast<const float*>(input->mBuffers[0].mData);
    std::uint32_t stride = input->mBuffers[0].mNumberChannels;
    for (std::uint32_t f = 0; f < input->mBuffers[0].mDataByteSize / 4 / stride; ++f) {
      log->firstSamples.push_back(samples[f * stride]);
    }
    stopNow = log->stopAfter >= 0 && static_cast<int>(log->hostTimes.size()) == log->stopAfter;
  }
  log->cv.notify_all();
  if (stopNow) log->motore->Ferma(device, 1);
  return kNoError;
}

class MotoreIOTest : public ::testing::Test {
 protected:
  MotoreIOTest()
      : clock_(std::make_shared<OrologioCicliFinto>()),
        start_(clock_->AdessoNs()),
        motore_(clock_, [this](AudioObjectID) -> std::optional<CicloIO> {
          std::lock_guard<std::mutex> lock(cycleMutex_);
          return cycle_;
        }) {
    cycle_.frequenza = 44100;
    cycle_.frames = 512;
    cycle_.tap = 1000;
    cycle_.formato = {44100, kAudioFormatLinearPCM, kFormatFlagIsFloat | kFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
    cycle_.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  }

  std::shared_ptr<OrologioCicliFinto> clock_;
  std::int64_t start_;
  std::mutex cycleMutex_;
  CicloIO cycle_;
  MotoreIO motore_;
};

TEST_F(MotoreIOTest, CyclesArePacedFromTheStartAndCountFrames) {
  Log log;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &log));
  ASSERT_TRUE(log.WaitFor(200));
  motore_.Ferma(77, 1);
  EXPECT_FALSE(motore_.InEsecuzione(77));
  std::lock_guard<std::mutex> lock(log.m);
  for (std::size_t k = 0; k < log.hostTimes.size(); ++k) {
    ASSERT_EQ(static_cast<std::int64_t>(log.hostTimes[k]), ScadenzaCiclo(start_, 44100, 512, k)) << k;
    ASSERT_EQ(log.sampleTimes[k], 512.0 * k);
  }
  ASSERT_EQ(log.firstSamples.size(), log.hostTimes.size() * 512);
  for (std::size_t f = 0; f < log.firstSamples.size(); ++f) {
    std::uint64_t frame = 0;
    std::uint32_t channel = 9;
    ASSERT_TRUE(DecodificaCampioneConteggio(log.firstSamples[f], &frame, &channel));
    ASSERT_EQ(frame, f % kPeriodoConteggio);
    ASSERT_EQ(channel, 0u);
  }
}

TEST_F(MotoreIOTest, AStoppedProcIsNeverCalledAgain) {
  Log first, second;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &first));
  ASSERT_TRUE(motore_.Avvia(77, 2, Proc, &second));
  ASSERT_TRUE(first.WaitFor(20));
  motore_.Ferma(77, 1);
  first.mustNotRun = true;
  EXPECT_TRUE(motore_.InEsecuzione(77));
  EXPECT_FALSE(motore_.InEsecuzione(77, 1));
  // The device keeps cycling for the other proc.
  std::size_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(second.m);
    seen = second.hostTimes.size();
  }
  ASSERT_TRUE(second.WaitFor(seen + 50));
  motore_.Ferma(77, 2);
  EXPECT_FALSE(first.ranWhenForbidden);
}

TEST_F(MotoreIOTest, TapFramesContinueOnANewDeviceAndRateChangesReanchor) {
  Log a;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &a));
  ASSERT_TRUE(a.WaitFor(3));
  motore_.Ferma(77, 1);
  std::size_t framesA;
  {
    std::lock_guard<std::mutex> lock(a.m);
    framesA = a.firstSamples.size();
  }
  {
    std::lock_guard<std::mutex> lock(cycleMutex_);
    cycle_.frames = 256;
  }
  Log b;
  ASSERT_TRUE(motore_.Avvia(78, 1, Proc, &b));
  ASSERT_TRUE(b.WaitFor(3));
  motore_.Ferma(78, 1);
  std::lock_guard<std::mutex> lock(b.m);
  std::uint64_t frame = 0;
  ASSERT_TRUE(DecodificaCampioneConteggio(b.firstSamples[0], &frame, nullptr));
  EXPECT_EQ(frame, framesA);  // the tap's count goes on where device 77 left it
  EXPECT_EQ(b.firstSamples.size() % 256, 0u);
}

TEST_F(MotoreIOTest, AProcMayStopItselfFromItsOwnThread) {
  Log log;
  log.motore = &motore_;
  log.stopAfter = 5;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &log));
  ASSERT_TRUE(log.WaitFor(5));
  // Wait until the thread has processed the stop.
  const auto scadenza = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (motore_.InEsecuzione(77) && std::chrono::steady_clock::now() < scadenza) std::this_thread::yield();
  EXPECT_FALSE(motore_.InEsecuzione(77));
  std::lock_guard<std::mutex> lock(log.m);
  EXPECT_EQ(log.hostTimes.size(), 5u);
}

TEST_F(MotoreIOTest, WithoutATapTheInputIsSilence) {
  {
    std::lock_guard<std::mutex> lock(cycleMutex_);
    cycle_.tap.reset();
    cycle_.canaliIngresso = 1;
  }
  Log log;
  ASSERT_TRUE(motore_.Avvia(77, 1, Proc, &log));
  ASSERT_TRUE(log.WaitFor(2));
  {
    std::lock_guard<std::mutex> lock(log.m);
    EXPECT_EQ(log.firstSamples.at(0), 0.0f);  // no tap: silent input
  }
  motore_.Ferma(77, 1);
}


// A device thread that cannot be created (no room for its stack) must make
// Start fail and leave the engine as it was, not throw std::system_error out
// of std::thread into the program.
TEST_F(MotoreIOTest, AThreadThatCannotStartFailsTheStartAndLeavesNothingBehind) {
  if (!piattaforma::SpazioLimitabile()) {
    GTEST_SKIP() << "no enforced address-space limit here (sanitizer, or macOS)";
  }
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        Log log;
        // Room for small allocations, none for a thread's stack.
        if (!piattaforma::LimitaSpazioIndirizzi(1u << 20)) std::_Exit(4);
        bool avviato = motore_.Avvia(77, 1, Proc, &log);
        std::_Exit(!avviato && !motore_.InEsecuzione(77) && !motore_.InEsecuzione(77, 1) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace simmac
