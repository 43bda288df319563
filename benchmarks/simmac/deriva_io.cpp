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
using OrologioStabile = std::chrono::steady_clock;

namespace {

// Counts shared between the IO thread that writes them and the main thread that reads them after
// the stop; only frameAtteso stays unsynchronized, as it is touched by the callback alone.
struct Contatore {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::int64_t> ultimoNs{0};
  std::atomic<std::uint64_t> buchi{0};
  std::uint64_t frameAtteso = 0;  // IO thread only
};

std::int64_t AdessoNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             OrologioStabile::now().time_since_epoch())
      .count();
}

// IO proc: checks that every frame in the buffer carries the next number of the counting signal,
// then adds the frames and the time of delivery to the counters.
OSStatus ContaFrame(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* ingresso,
                    const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* cliente) {
  auto* c = static_cast<Contatore*>(cliente);
  std::int64_t adesso = AdessoNs();
  const auto* campioni = static_cast<const float*>(ingresso->mBuffers[0].mData);
  // Frames in the buffer: bytes over four-byte float samples over channels, e.g. 4096 bytes of
  // stereo give 512 frames.
  std::uint32_t n = ingresso->mBuffers[0].mDataByteSize / 4 / ingresso->mBuffers[0].mNumberChannels;
  for (std::uint32_t f = 0; f < n; ++f) {
    std::uint64_t frame = 0;
    // Only the first channel of each frame is decoded; a sample that does not decode counts as a
    // hole just like a wrong number.
    if (!DecodificaCampioneConteggio(campioni[f * ingresso->mBuffers[0].mNumberChannels], &frame,
                                     nullptr) ||
        frame != c->frameAtteso % kPeriodoConteggio) {
      c->buchi.fetch_add(1);
    }
    // Expectation resyncs on what arrived, so one jump counts once: expected 10, got 12, one hole,
    // then 13 is expected. After the last number of the period, frame + 1 equals kPeriodoConteggio
    // and the modulo above brings the expectation back to 0.
    c->frameAtteso = (frame + 1);
  }
  c->frames.fetch_add(n);
  c->ultimoNs.store(adesso);
  return kNoError;
}

int Deriva(const std::string& cartella, double secondi) {
  auto mac = NuovoMacCondiviso(cartella);
  AudioObjectID tap = 0, aggregato = 0;
  TapDescription d;
  d.name = "deriva";
  if (mac->CreateProcessTap(d, &tap) != kNoError) return 1;
  StatoCondiviso stato(cartella);
  // The tap's uuid is taken from the first tap entry in the shared state, which the aggregate's
  // description below must name.
  std::string uuid = stato.Leggi()["audio"]["taps"][0]["description"]["uuid"];
  nlohmann::json descrizione = {{"uid", "DERIVA"},
                                {"master", "BuiltInSpeakerDevice"},
                                {"private", true},
                                {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
                                {"taps", {{{"uid", uuid}}}}};
  if (mac->CreateAggregateDevice(descrizione, &aggregato) != kNoError) return 1;
  Contatore contatore;
  AudioDeviceIOProcID id = 0;
  if (mac->CreateIOProcID(aggregato, ContaFrame, &contatore, &id) != kNoError) return 1;
  std::int64_t inizio = AdessoNs();
  if (mac->DeviceStart(aggregato, id) != kNoError) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(secondi));
  const bool fermato = mac->DeviceStop(aggregato, id) == kNoError;
  // Elapsed time runs to the last delivery, not to the stop, so the idle tail after the last
  // buffer is not counted as due.
  double trascorsi = (contatore.ultimoNs.load() - inizio) / 1e9;
  // Due frames assume a 48 kHz rate; the buffer share printed below assumes 512-frame buffers,
  // e.g. 0.0178% of a 60 s run.
  double attesi = trascorsi * 48000;
  double frames = static_cast<double>(contatore.frames.load());
  std::printf(
      "deriva IO: %.0f frame consegnati in %.3f s, attesi dall'orologio %.0f: rapporto %.6f, "
      "deriva %+.4f%% (un buffer = %.4f%%)\n",
      frames, trascorsi, attesi, frames / attesi, (frames / attesi - 1) * 100, 512 / attesi * 100);
  std::printf("segnale di conteggio: %llu frame fuori sequenza\n",
              static_cast<unsigned long long>(contatore.buchi.load()));
  // Tearing down is part of the run: a Mac that cannot undo it is broken.
  const bool smontato = mac->DestroyIOProcID(aggregato, id) == kNoError &&
                        mac->DestroyAggregateDevice(aggregato) == kNoError &&
                        mac->DestroyProcessTap(tap) == kNoError;
  // Success needs both a clean stop and a full teardown; failures in the counting signal are only
  // printed.
  return fermato && smontato ? 0 : 1;
}

int RitardoAscoltatore(const std::string& cartella, int giri) {
  auto mac = NuovoMacCondiviso(cartella);
  std::mutex m;
  std::condition_variable cv;
  std::int64_t sentitoNs = 0;
  // Listener stamps its call time under the mutex and wakes the waiting round.
  const OSStatus ascolto = mac->AddPropertyListener(kSystemObject, {sel::kDefaultOutputDevice}, [&](std::uint32_t, const PropertyAddress*) {
    std::lock_guard<std::mutex> lock(m);
    sentitoNs = AdessoNs();
    cv.notify_all();
  });
  if (ascolto != kNoError) return 1;
  std::vector<double> ritardi;
  for (int i = 0; i < giri; ++i) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return 1;
    {
      std::lock_guard<std::mutex> lock(m);
      // Cleared before each round so that a call left over from the previous change is not taken
      // for this one.
      sentitoNs = 0;
    }
    pid_t figlio = ::fork();
    if (figlio == 0) {
      StatoCondiviso altro(cartella);
      const bool scritto = !altro.Aggiorna([&](nlohmann::json& doc) {
        // Values alternate between rounds, so every round's write differs from the one before and
        // is a real change of the default output.
        doc["audio"]["defaultOutput"] = i % 2 ? 42 : 43;
        return true;
      });
      // Child stamps the time after its update has returned and hands it to the parent through the
      // pipe.
      std::int64_t istante = AdessoNs();  // the monotonic clock is the same in every process
      (void)!::write(pipefd[1], &istante, sizeof istante);
      ::_exit(scritto ? 0 : 1);
    }
    std::int64_t istante = 0;
    (void)!::read(pipefd[0], &istante, sizeof istante);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::waitpid(figlio, nullptr, 0);
    std::unique_lock<std::mutex> lock(m);
    // Up to 2 s for the listener; a change that is never heard ends the run with a failure.
    if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return sentitoNs != 0; })) {
      std::printf("ascoltatore: cambio %d non sentito entro 2 s\n", i);
      return 1;
    }
    // Delay in milliseconds from the child's write to the listener's call.
    ritardi.push_back((sentitoNs - istante) / 1e6);
  }
  std::sort(ritardi.begin(), ritardi.end());
  std::printf("ascoltatore: %d cambi da un altro processo, ritardo mediano %.1f ms, massimo %.1f ms (limite 100 ms)\n",
              giri, ritardi[ritardi.size() / 2], ritardi.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults: a 60 s drift run and 20 listener rounds.
  double secondi = argc > 1 ? std::atof(argv[1]) : 60;
  int giri = argc > 2 ? std::atoi(argv[2]) : 20;
  comune::prove::CartellaTemporanea temporanea("simmac-deriva");
  if (!temporanea.Valida()) return 1;
  const std::string cartella = temporanea.Testo();
  StatoAudioMac s = *Scenario("portatile");
  // Playback is set to the counting signal so that ContaFrame can check the frame sequence.
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  // Crea returns an error, so a non-empty result stops the run.
  if (StatoCondiviso::Crea(cartella, {{"audio", s}})) return 1;
  int rc = Deriva(cartella, secondi);
  // Listener rounds run only when the drift run succeeded.
  if (rc == 0) rc = RitardoAscoltatore(cartella, giri);
  return rc;
}
