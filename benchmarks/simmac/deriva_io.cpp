// Measures, on the shared simulated Mac with the real clock:
//  1. the IO thread's drift: frames delivered to a started IO proc against
//     the frames the wall clock says were due (the baseline), over a run of
//     the given length, and whether the counting signal lost, repeated or
//     reordered any frame;
//  2. the delay between a change of the default output made by another
//     process and the call of this process's listener.
//   simmac_deriva_io <seconds> [listener rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "comune/prove/cartella_temporanea.h"
#include "simmac/mac_condiviso.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_condiviso.h"

using namespace piattaforma;
using namespace simmac;
using Clock = std::chrono::steady_clock;

namespace {

struct Counter {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::int64_t> lastNs{0};
  std::atomic<std::uint64_t> gaps{0};
  std::uint64_t expectedFrame = 0;  // IO thread only
};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

OSStatus Proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
              AudioBufferList*, const AudioTimeStamp*, void* client) {
  auto* c = static_cast<Counter*>(client);
  std::int64_t now = NowNs();
  const auto* samples = static_cast<const float*>(in->mBuffers[0].mData);
  std::uint32_t n = in->mBuffers[0].mDataByteSize / 4 / in->mBuffers[0].mNumberChannels;
  for (std::uint32_t f = 0; f < n; ++f) {
    std::uint64_t frame = 0;
    if (!DecodificaCampioneConteggio(samples[f * in->mBuffers[0].mNumberChannels], &frame, nullptr) ||
        frame != c->expectedFrame % kPeriodoConteggio) {
      c->gaps.fetch_add(1);
    }
    c->expectedFrame = (frame + 1);
  }
  c->frames.fetch_add(n);
  c->lastNs.store(now);
  return kNoError;
}

int Drift(const std::string& cartella, double seconds) {
  auto mac = NuovoMacCondiviso(cartella);
  AudioObjectID tap = 0, aggregate = 0;
  TapDescription d;
  d.name = "deriva";
  if (mac->CreateProcessTap(d, &tap) != kNoError) return 1;
  StatoCondiviso stato(cartella);
  std::string uuid = stato.Leggi()["audio"]["taps"][0]["description"]["uuid"];
  nlohmann::json desc = {{"uid", "DERIVA"}, {"master", "BuiltInSpeakerDevice"}, {"private", true},
                         {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}}, {"taps", {{{"uid", uuid}}}}};
  if (mac->CreateAggregateDevice(desc, &aggregate) != kNoError) return 1;
  Counter counter;
  AudioDeviceIOProcID id = 0;
  if (mac->CreateIOProcID(aggregate, Proc, &counter, &id) != kNoError) return 1;
  std::int64_t start = NowNs();
  if (mac->DeviceStart(aggregate, id) != kNoError) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bool fermato = mac->DeviceStop(aggregate, id) == kNoError;
  double elapsed = (counter.lastNs.load() - start) / 1e9;
  double due = elapsed * 48000;
  double frames = static_cast<double>(counter.frames.load());
  std::printf("deriva IO: %.0f frame consegnati in %.3f s, attesi dall'orologio %.0f: rapporto %.6f, "
              "deriva %+.4f%% (un buffer = %.4f%%)\n",
              frames, elapsed, due, frames / due, (frames / due - 1) * 100, 512 / due * 100);
  std::printf("segnale di conteggio: %llu frame fuori sequenza\n",
              static_cast<unsigned long long>(counter.gaps.load()));
  // Tearing down is part of the run: a Mac that cannot undo it is broken.
  const bool smontato = mac->DestroyIOProcID(aggregate, id) == kNoError &&
                        mac->DestroyAggregateDevice(aggregate) == kNoError &&
                        mac->DestroyProcessTap(tap) == kNoError;
  return fermato && smontato ? 0 : 1;
}

int ListenerDelay(const std::string& cartella, int rounds) {
  auto mac = NuovoMacCondiviso(cartella);
  std::mutex m;
  std::condition_variable cv;
  std::int64_t heardNs = 0;
  const OSStatus ascolto = mac->AddPropertyListener(kSystemObject, {sel::kDefaultOutputDevice}, [&](std::uint32_t, const PropertyAddress*) {
    std::lock_guard<std::mutex> lock(m);
    heardNs = NowNs();
    cv.notify_all();
  });
  if (ascolto != kNoError) return 1;
  std::vector<double> delays;
  for (int i = 0; i < rounds; ++i) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return 1;
    {
      std::lock_guard<std::mutex> lock(m);
      heardNs = 0;
    }
    pid_t child = ::fork();
    if (child == 0) {
      StatoCondiviso other(cartella);
      const bool scritto = !other.Aggiorna([&](nlohmann::json& doc) {
        doc["audio"]["defaultOutput"] = i % 2 ? 42 : 43;
        return true;
      });
      std::int64_t written = NowNs();  // the monotonic clock is the same in every process
      (void)!::write(pipefd[1], &written, sizeof written);
      ::_exit(scritto ? 0 : 1);
    }
    std::int64_t written = 0;
    (void)!::read(pipefd[0], &written, sizeof written);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::waitpid(child, nullptr, 0);
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return heardNs != 0; })) {
      std::printf("ascoltatore: cambio %d non sentito entro 2 s\n", i);
      return 1;
    }
    delays.push_back((heardNs - written) / 1e6);
  }
  std::sort(delays.begin(), delays.end());
  std::printf("ascoltatore: %d cambi da un altro processo, ritardo mediano %.1f ms, massimo %.1f ms (limite 100 ms)\n",
              rounds, delays[delays.size() / 2], delays.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  comune::prove::CartellaTemporanea cartella("simmac-deriva");
  if (!cartella.Valida()) return 1;
  const std::string cartella = cartella.Testo();
  StatoAudioMac s = *Scenario("portatile");
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  if (StatoCondiviso::Crea(cartella, {{"audio", s}})) return 1;
  int rc = Drift(cartella, seconds);
  if (rc == 0) rc = ListenerDelay(cartella, rounds);
  return rc;
}
