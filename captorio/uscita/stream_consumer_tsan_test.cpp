#include "uscita/stream_consumer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cattura/io_proc.h"
#include "prove/test_supporto.h"

namespace captorio {
namespace {

class Pipe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    lettura_ = fds[0];
    scrittura_ = fds[1];
  }
  void TearDown() override {
    if (lettura_ >= 0) close(lettura_);
    if (scrittura_ >= 0) close(scrittura_);
    RingBufferFree(ring_);
  }
  void NonBloccante() { fcntl(scrittura_, F_SETFL, fcntl(scrittura_, F_GETFL) | O_NONBLOCK); }
  void ChiudiLettura() {
    close(lettura_);
    lettura_ = -1;
  }
  void ChiudiScrittura() {
    close(scrittura_);
    scrittura_ = -1;
  }
  // Reads until end of file, or until `quanti` bytes arrived.
  std::vector<unsigned char> LeggiTutto(std::size_t quanti = SIZE_MAX) {
    std::vector<unsigned char> tutto;
    unsigned char buffer[65536];
    while (tutto.size() < quanti) {
      const ssize_t n = read(lettura_, buffer, sizeof buffer);
      if (n <= 0) break;
      tutto.insert(tutto.end(), buffer, buffer + n);
    }
    return tutto;
  }
  // A ring of `capacita` frames of `tap` channels with its callback context,
  // and the consumer's arguments: from that ring, `out` channels, into the
  // pipe.
  void Prepara(std::uint64_t capacita, std::uint64_t tap, std::uint64_t out) {
    ASSERT_TRUE(RingBufferInit(ring_, capacita, tap));
    IOProcContextInit(ctx_, ring_, false);
    args_.ring = &ring_;
    args_.tapChannels = tap;
    args_.outChannels = out;
    args_.fd = scrittura_;
    args_.orologio = &orologio_;
  }
  // One interleaved IO cycle delivering `campioni` (whole frames of the
  // ring's channels).
  void Consegna(std::vector<float>& campioni) {
    piattaforma::AudioBufferList lista;
    lista.mNumberBuffers = 1;
    lista.mBuffers[0] = {static_cast<std::uint32_t>(ring_.channels),
                         static_cast<std::uint32_t>(campioni.size() * sizeof(float)),
                         campioni.data()};
    (void)CaptorioIOProc(1, nullptr, &lista, nullptr, nullptr, nullptr, &ctx_);
  }

  int lettura_ = -1;
  int scrittura_ = -1;
  RingBuffer ring_;
  IOProcContext ctx_;
  prove::OrologioFinto orologio_;
  StreamConsumerArgs args_;
};

TEST_F(Pipe, WriterWritesEverythingThroughAFullPipe) {
  NonBloccante();
  std::vector<unsigned char> dati(1 << 20);
  for (std::size_t i = 0; i < dati.size(); ++i) dati[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> letti;
  std::thread lettore([&] { letti = LeggiTutto(); });
  EXPECT_EQ(ScriviDevurStdoutNonBloccante(dati.data(), dati.size(), nullptr, scrittura_), 0);
  ChiudiScrittura();
  lettore.join();
  EXPECT_EQ(letti, dati);
}

TEST_F(Pipe, WriterOutcomes) {
  EXPECT_EQ(ScriviDevurStdoutNonBloccante("", 0, nullptr, scrittura_), 0);
  // Full pipe with the stop flag set: gives up.
  NonBloccante();
  std::vector<unsigned char> blocco(1 << 20);
  std::atomic<int> stop{1};
  EXPECT_EQ(ScriviDevurStdoutNonBloccante(blocco.data(), blocco.size(), &stop, scrittura_), 1);
  // Reader gone: EPIPE.
  ChiudiLettura();
  EXPECT_EQ(ScriviDevurStdoutNonBloccante("x", 1, nullptr, scrittura_), -1);
  // Not a descriptor at all.
  EXPECT_EQ(ScriviDevurStdoutNonBloccante("x", 1, nullptr, -1), -1);
}

TEST_F(Pipe, ReaderGoneIsSeenWithoutWriting) {
  // A reader still there, also with a full pipe: not gone.
  EXPECT_FALSE(LettoreAndato(scrittura_));
  NonBloccante();
  std::vector<unsigned char> blocco(1 << 20);
  std::atomic<int> stop{1};
  ASSERT_EQ(ScriviDevurStdoutNonBloccante(blocco.data(), blocco.size(), &stop, scrittura_), 1);
  EXPECT_FALSE(LettoreAndato(scrittura_));
  // Closed while data was still unread in the pipe: gone all the same.
  ChiudiLettura();
  EXPECT_TRUE(LettoreAndato(scrittura_));
  // A socket pair (the stdio of a Node parent) whose peer closed.
  int coppia[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, coppia), 0);
  EXPECT_FALSE(LettoreAndato(coppia[0]));
  close(coppia[1]);
  EXPECT_TRUE(LettoreAndato(coppia[0]));
  close(coppia[0]);
}

// The IO callback, the consumer thread and a reader on three threads: the
// reader gets every frame of a 6-channel source, down-mixed, in order.
TEST_F(Pipe, ConsumerStreamsEveryFrameDownMixed) {
  NonBloccante();
  constexpr std::uint64_t kCanaliTap = 6;
  constexpr std::uint32_t kFramePerCallback = 512;
  constexpr int kNumeroCallback = 200;
  Prepara(48000 * 4, kCanaliTap, 2);
  const std::size_t attesi = kNumeroCallback * kFramePerCallback * 2 * sizeof(float);
  std::vector<unsigned char> letti;
  std::thread lettore([&] { letti = LeggiTutto(attesi); });
  std::thread consumer([&] { StreamConsumerMain(args_); });
  std::vector<float> buffer(kFramePerCallback * kCanaliTap);
  for (int cb = 0; cb < kNumeroCallback; ++cb) {
    for (std::uint32_t f = 0; f < kFramePerCallback; ++f) {
      const float frame = static_cast<float>(cb * kFramePerCallback + f);
      for (std::uint64_t c = 0; c < kCanaliTap; ++c) {
        // Even channels average to frame, odd ones to -frame.
        buffer[f * kCanaliTap + c] = (c % 2 == 0 ? frame : -frame) + (c < 2 ? -1.0f : c < 4 ? 0.0f : 1.0f);
      }
    }
    Consegna(buffer);
  }
  // A stop while the pipe is full gives up the rest: stop once all is read.
  lettore.join();
  args_.stopRequested = 1;
  consumer.join();
  EXPECT_EQ(args_.finished.load(), 1);
  EXPECT_EQ(args_.stdoutClosed.load(), 0);
  ASSERT_EQ(letti.size(), attesi);
  EXPECT_EQ(ring_.readPos.load(), ring_.writePos.load());
  std::vector<float> campioni(letti.size() / 4);
  std::memcpy(campioni.data(), letti.data(), letti.size());
  bool ok = true;
  for (std::size_t f = 0; f < campioni.size() / 2 && ok; ++f) {
    ok = campioni[f * 2] == static_cast<float>(f) && campioni[f * 2 + 1] == -static_cast<float>(f);
    EXPECT_TRUE(ok) << "frame " << f << ": " << campioni[f * 2] << ", " << campioni[f * 2 + 1];
  }
  EXPECT_EQ(ring_.overflowFrames.load(), 0u);
}

TEST_F(Pipe, StopRequestedBeforehandStillDrainsTheRing) {
  Prepara(64, 1, 1);
  std::vector<float> buffer(40);
  for (int i = 0; i < 40; ++i) buffer[i] = static_cast<float>(i);
  Consegna(buffer);
  args_.stopRequested = 1;
  std::thread consumer([&] { StreamConsumerMain(args_); });
  consumer.join();
  ChiudiScrittura();
  const std::vector<unsigned char> letti = LeggiTutto();
  ASSERT_EQ(letti.size(), 160u);
  EXPECT_EQ(std::memcmp(letti.data(), buffer.data(), 160), 0);
}

TEST_F(Pipe, ConsumerStopsWhenTheReaderIsGone) {
  ChiudiLettura();
  Prepara(1024, 1, 1);
  std::vector<float> buffer(100, 0.5f);
  Consegna(buffer);
  std::thread consumer([&] { StreamConsumerMain(args_); });
  consumer.join();  // ends by itself, without a stop request
  EXPECT_EQ(args_.stdoutClosed.load(), 1);
  EXPECT_EQ(args_.finished.load(), 1);
}

TEST_F(Pipe, ConsumerGivesUpOnAStalledReaderOnlyWhenStopped) {
  NonBloccante();
  Prepara(1 << 18, 2, 2);
  std::vector<float> buffer(2 * (1 << 17), 0.25f);  // 1 MiB: more than the pipe holds
  Consegna(buffer);
  std::thread consumer([&] { StreamConsumerMain(args_); });
  // Nobody reads: the consumer waits on the full pipe until told to stop.
  while (ring_.readPos.load() == 0) std::this_thread::yield();
  EXPECT_EQ(args_.finished.load(), 0);
  args_.stopRequested = 1;
  consumer.join();
  EXPECT_EQ(args_.finished.load(), 1);
  EXPECT_EQ(args_.stdoutClosed.load(), 0);
}

}  // namespace
}  // namespace captorio
