// Latency from the capture callback storing a frame to that frame leaving
// the consumer on its pipe: a producer thread calls CaptorioIOProc every
// 10 ms with 480 stereo frames (48 kHz), the real consumer (with its real
// 10 ms idle pause) writes to a pipe, and a reader timestamps each cycle's
// first frame as it arrives. Counters: p50_ms, p99_ms, max_ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "cattura/io_proc.h"
#include "base/sistema.h"
#include "uscita/stream_consumer.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_LatenzaCallbackStdout(benchmark::State& state) {
  constexpr int kCicli = 300;
  constexpr std::uint32_t kFrames = 480;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    captorio::RingBuffer ring;
    if (!captorio::RingBufferInit(ring, 48000 * 4, 2)) {
      state.SkipWithError("ring");
      return;
    }
    captorio::IOProcContext ctx;
    captorio::IOProcContextInit(ctx, ring, false);
    captorio::StreamConsumerArgs args;
    args.ring = &ring;
    args.tapChannels = 2;
    args.outChannels = 2;
    args.fd = fds[1];
    args.orologio = &piattaforma::OrologioDiSistema();
    std::vector<Clock::time_point> prodotto(kCicli), arrivato(kCicli);
    std::thread lettore([&] {
      // Writes are whole frames of at most 4096 bytes (atomic on a pipe), so
      // reads of whole frames never split one.
      std::vector<float> blocco(2048);
      std::uint64_t n = 0;
      for (;;) {
        const ssize_t letti = read(fds[0], blocco.data(), blocco.size() * 4);
        if (letti <= 0) break;
        const auto ora = Clock::now();
        for (ssize_t i = 0; i < letti / 8; ++i, ++n) {
          if (n % kFrames == 0) arrivato[static_cast<std::size_t>(blocco[i * 2])] = ora;
        }
      }
    });
    std::thread consumer([&] { captorio::StreamConsumerMain(args); });
    std::vector<float> buffer(kFrames * 2);
    piattaforma::AudioBufferList lista;
    lista.mNumberBuffers = 1;
    lista.mBuffers[0] = {2, kFrames * 8, buffer.data()};
    auto prossimo = Clock::now();
    for (int c = 0; c < kCicli; ++c) {
      std::fill(buffer.begin(), buffer.end(), static_cast<float>(c));
      prodotto[c] = Clock::now();
      (void)captorio::CaptorioIOProc(1, nullptr, &lista, nullptr, nullptr, nullptr, &ctx);
      prossimo += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(prossimo);
    }
    args.stopRequested = 1;
    consumer.join();
    close(fds[1]);
    lettore.join();
    close(fds[0]);
    captorio::RingBufferFree(ring);
    std::vector<double> ms;
    for (int c = 0; c < kCicli; ++c) {
      ms.push_back(std::chrono::duration<double, std::milli>(arrivato[c] - prodotto[c]).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
  }
}
BENCHMARK(BM_LatenzaCallbackStdout)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
