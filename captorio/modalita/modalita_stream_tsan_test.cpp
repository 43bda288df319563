/*
 * Drives the stream command end to end on a simulated Mac whose clock hook replaces real time:
 * each 50 ms control tick runs a chosen number of IO frames and may close the pipe, change the
 * parent, switch the default output or raise gInterrupted. The bytes written are split back into
 * the header line and float samples and compared with the counting signal, whose samples name
 * their frame and channel. Each test also checks the exit code and the log lines, and most check
 * that no simulated audio object is left alive afterwards.
 */
#include "modalita/modalita_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "prove/test_mac.h"
#include "simmac/stato_audio.h"
#include "uscita/formato_stream.h"
#include "uscita/stream_consumer.h"

namespace captorio {
namespace {

using prove::kFloat;
using prove::kFloatPlanare;

// 2400 frames per tick keeps totals easy to trace: 20 ticks give 48000 frames, the one-second
// total the first test expects in its last log line.
constexpr std::uint32_t kFramePerTick = 2400;  // 50 ms at 48 kHz
// At 50 ms per tick this bounds a runaway stream at about 5000 simulated seconds; reaching it
// records a failure and raises gInterrupted so the control loop still ends.
constexpr int kTickMassimi = 100000;           // a stream that never ends fails the test

// The output split into the header line, newline included, and the float samples that follow it.
struct Flusso {
  std::string header;
  std::vector<float> campioni;
};

// Splits at the first newline; with none, both parts stay empty, which is how tests read "no
// header written". The bytes after the header are copied as four-byte floats, so a trailing
// partial sample is dropped: 10 bytes give 2 samples.
Flusso Dividi(const std::vector<unsigned char>& uscita) {
  Flusso f;
  const auto fine = std::find(uscita.begin(), uscita.end(), '\n');
  if (fine == uscita.end()) return f;
  f.header.assign(uscita.begin(), fine + 1);
  const std::size_t resto = static_cast<std::size_t>(uscita.end() - (fine + 1));
  f.campioni.resize(resto / 4);
  if (!f.campioni.empty()) std::memcpy(f.campioni.data(), &*(fine + 1), f.campioni.size() * 4);
  return f;
}

// Runs the stream on `m`; perTick(n) runs inside the n-th 50 ms sleep of the
// control loop. Teardown waits let the consumer thread finish for real.
int EseguiStreamSu(prove::MacDiProva& m, std::function<void(int)> perTick) {
  int tick = 0;
  // Every sleep of the code under test passes through this hook; only control-loop sleeps advance
  // tick and call perTick, so sleeps of any other length never count toward kTickMassimi.
  m.orologio.suDormi = [&](std::chrono::milliseconds d) {
    if (d == kTickControllo) {
      ++tick;
      if (tick >= kTickMassimi) {
        ADD_FAILURE() << "the stream did not stop";
        gInterrupted = 1;
      }
      perTick(tick);
    } else if (d == kPassoAttesaConsumatore && !m.sistema.filoFermo) {
      m.sistema.AttendiFili();
    }
  };
  return ModalitaStream(m.ambiente);
}

// The fixture is itself the simulated Mac, so tests reach its clock, log, pipe ends and audio
// state directly; rows that need their own setup build a fresh MacDiProva instead.
class Stream : public ::testing::Test, public prove::MacDiProva {
 protected:
  int EseguiStream(std::function<void(int)> perTick) {
    return EseguiStreamSu(*this, std::move(perTick));
  }
  // Runs kFramePerTick frames on every tick and raises gInterrupted on tick `ultimo`; the loop
  // checks the flag after that tick's sleep, so the stream carries exactly ultimo × 2400 frames.
  std::function<void(int)> IOFinoA(int ultimo) {
    return [this, ultimo](int tick) {
      mac.EseguiCicloIO(kFramePerTick);
      if (tick == ultimo) gInterrupted = 1;
    };
  }
  // Every frame of the counting signal from 0 on, mixed as the stream mixes.
  static ::testing::AssertionResult Conteggio(const std::vector<float>& campioni,
                                              std::uint32_t tapChannels, std::uint64_t frames) {
    // Mirrors the stream's channel rule: a single tap channel stays mono, any other count comes
    // out as stereo.
    const std::uint32_t out = tapChannels == 1 ? 1 : 2;
    if (campioni.size() != frames * out) {
      return ::testing::AssertionFailure() << campioni.size() / out << " frames, not " << frames;
    }
    for (std::uint64_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < out; ++c) {
        double somma = 0;
        int n = 0;
        // Above two tap channels, output channel c is the mean of tap channels c, c+2, c+4 and so
        // on: with six, left averages 0, 2, 4 and right 1, 3, 5; with one or two the sample passes
        // unchanged. The comparison is exact float equality.
        for (std::uint32_t t = c; t < tapChannels; t += 2, ++n) somma += simmac::CampioneConteggio(f, t);
        const float atteso = tapChannels <= 2 ? simmac::CampioneConteggio(f, c)
                                              : static_cast<float>(somma / n);
        if (campioni[f * out + c] != atteso) {
          return ::testing::AssertionFailure() << "frame " << f << " channel " << c;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

// Twenty ticks of 2400 frames must give 48000 counted frames after a 48 kHz stereo header; only
// the write end is switched to non-blocking mode and exactly one thread, the consumer, is started.
TEST_F(Stream, StreamsEveryFrameUntilSigterm) {
  mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  EXPECT_EQ(EseguiStream(IOFinoA(20)), 0);
  const Flusso f = Dividi(Uscita());
  EXPECT_EQ(f.header, "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}\n");
  EXPECT_TRUE(Conteggio(f.campioni, 2, 20 * kFramePerTick));
  const auto righe = log.Righe();
  ASSERT_GE(righe.size(), 3u);
  EXPECT_TRUE(log.Contiene("[captorio] layout buffer del tap: interleaved\n"));
  EXPECT_TRUE(log.Contiene("[captorio] streaming avviato: 48000Hz 2ch f32le (tap a 2 canali)\n"));
  EXPECT_TRUE(log.Contiene("[captorio] primer P2 riprodotto"));
  EXPECT_EQ(righe.back(), "[captorio] uscita con code=0 (frame catturati totali=48000)\n");
  EXPECT_EQ(sistema.FdNonBloccanti(), std::vector<int>{scrittura});
  EXPECT_EQ(sistema.NomiFili(), std::vector<std::string>{"consumatore"});
  EXPECT_EQ(mac.OggettiVivi(), 0);
  EXPECT_EQ(stato.gRing.samples, nullptr);
}

TEST_F(Stream, ChannelLayouts) {
  struct Caso {
    const char* nome;
    double rate;
    std::uint32_t channels, flags;
    const char* header;
    const char* layout;
  } casi[] = {
      {"mono", 44100, 1, kFloat,
       "{\"proto\":1,\"sampleRate\":44100,\"channels\":1,\"format\":\"f32le\"}\n", "interleaved"},
      {"six channels down-mixed", 48000, 6, kFloat,
       "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}\n", "interleaved"},
      {"stereo, one buffer per channel", 48000, 2, kFloatPlanare,
       "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}\n",
       "PLANARE (ramo da collaudo BT)"},
  };
  // Each row needs its format and rate set before the stream starts, so it gets a fresh
  // MacDiProva; five ticks of 1000 frames give 5000 frames per row, six tap channels are
  // down-mixed to two, and one buffer per channel is logged as the planar layout.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    m.mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
    m.ImpostaFormato(c.rate, c.channels, c.flags);
    m.ImpostaFrequenza(prove::kAltoparlanti, c.rate);
    EXPECT_EQ(EseguiStreamSu(m,
                             [&](int tick) {
                               m.mac.EseguiCicloIO(1000);
                               if (tick == 5) gInterrupted = 1;
                             }),
              0)
        << c.nome;
    const Flusso f = Dividi(m.Uscita());
    EXPECT_EQ(f.header, c.header) << c.nome;
    EXPECT_TRUE(Conteggio(f.campioni, c.channels, 5000)) << c.nome;
    EXPECT_TRUE(m.log.Contiene(std::string("[captorio] layout buffer del tap: ") + c.layout + "\n"))
        << c.nome;
    EXPECT_EQ(m.mac.OggettiVivi(), 0) << c.nome;
  }
}

TEST_F(Stream, StopsWhenTheParentChanges) {
  struct Caso {
    std::int32_t nuovoPadre;
    const char* riga;
  } casi[] = {
      {1, "[captorio] processo padre morto (getppid==1): esco per non restare orfano col tap "
          "aperto\n"},
      // Re-parented to a subreaper rather than to init.
      {777, "[captorio] processo padre morto (getppid 4242 -> 777): esco per non restare orfano "
            "col tap aperto\n"},
  };
  // The parent changes inside tick 3's sleep and the check right after it ends the loop, so ultimo
  // stays 3 and 3 × 480 = 1440 frames were captured; a new parent of 1 and any other new parent
  // each get their own line.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    int ultimo = 0;
    EXPECT_EQ(EseguiStreamSu(m,
                             [&](int tick) {
                               ultimo = tick;
                               m.mac.EseguiCicloIO(480);
                               if (tick == 3) m.processi.padre = c.nuovoPadre;
                               if (tick > 1000) gInterrupted = 1;
                             }),
              0);
    EXPECT_EQ(ultimo, 3);
    EXPECT_EQ(m.log.Conta(c.riga), 1) << c.riga;
    EXPECT_EQ(m.log.Righe().back(), "[captorio] uscita con code=0 (frame catturati totali=1440)\n");
    EXPECT_EQ(m.mac.OggettiVivi(), 0);
  }
}

// A process whose parent is already 1 at start, both initially and now, still counts as orphaned,
// so the first tick ends the stream.
TEST_F(Stream, AParentThatWasAlreadyInitStopsAtOnce) {
  ambiente.padreIniziale = 1;
  processi.padre = 1;
  EXPECT_EQ(EseguiStream([](int) {}), 0);
  EXPECT_TRUE(log.Contiene("(getppid==1)"));
}

TEST_F(Stream, ReaderClosingThePipeEndsCleanly) {
  bool chiuso = false;
  EXPECT_EQ(EseguiStream([&](int tick) {
              mac.EseguiCicloIO(480);
              if (tick == 3) {
                ChiudiLettura();
                chiuso = true;
              }
              if (chiuso) std::this_thread::yield();  // let the consumer meet the closed pipe
            }),
            0);
  // Whichever check notices first, the consumer's failed write or the probe of the descriptor, the
  // close is logged exactly once.
  EXPECT_EQ(log.Conta("[captorio] stdout chiuso (Electron terminato?): esco pulito\n"), 1);
  EXPECT_TRUE(log.Righe().back().starts_with("[captorio] uscita con code=0 "));
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(Stream, ReaderClosingThePipeWhileNoAudioFlowsEndsAtTheNextTick) {
  // No IO cycle runs: the consumer has nothing to write and never meets the
  // closed pipe itself.
  int tickAllaChiusura = 0;
  int ultimoTick = 0;
  EXPECT_EQ(EseguiStream([&](int tick) {
              ultimoTick = tick;
              if (tick == 3) {
                ChiudiLettura();
                tickAllaChiusura = tick;
              }
            }),
            0);
  EXPECT_EQ(tickAllaChiusura, 3);
  EXPECT_EQ(ultimoTick, 3) << "the tick that follows the close must end the stream";
  EXPECT_EQ(log.Conta("[captorio] stdout chiuso (Electron terminato?): esco pulito\n"), 1);
  EXPECT_TRUE(log.Righe().back().starts_with("[captorio] uscita con code=0 "));
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// With the read end closed before start, the stream stops after opening the tap and ring but
// before building any aggregate, and the ring is released on return.
TEST_F(Stream, ReaderGoneBeforeTheHeader) {
  ChiudiLettura();
  EXPECT_EQ(EseguiStream([](int) {}), 0);
  EXPECT_EQ(log.Righe().back(),
            "[captorio] stdout già chiuso all'avvio (Electron morto?): esco pulito\n");
  EXPECT_EQ(mac.AggregatiCreati(), 0);
  EXPECT_EQ(mac.OggettiVivi(), 0);
  EXPECT_EQ(stato.gRing.samples, nullptr);
}

TEST_F(Stream, StartUpFailures) {
  struct Caso {
    const char* nome;
    std::function<void(prove::MacDiProva&)> guasto;
    int codice;
    bool header;
    const char* riga;
  } casi[] = {
      {"tap refused", [](auto& m) { m.mac.Fallisci("CreateProcessTap", -50); }, 11, false,
       "AudioHardwareCreateProcessTap fallita"},
      {"integer tap", [](auto& m) { m.ImpostaFormato(48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16); },
       12, false, "formato tap non Float32 PCM"},
      {"non-blocking mode refused", [](auto& m) { m.sistema.erroreNonBloccante = EBADF; }, 13,
       true,
       "[captorio][ERRORE] fcntl O_NONBLOCK su stdout fallita (Bad file descriptor): il consumer "
       "resterebbe bloccabile, esco\n"},
      // The header waits for the aggregate's rate.
      {"aggregate refused", [](auto& m) { m.mac.Fallisci("CreateAggregateDevice", -50); }, 13, false,
       "AudioHardwareCreateAggregateDevice fallita"},
      {"start refused", [](auto& m) { m.mac.Fallisci("DeviceStart", -50); }, 13, true,
       "AudioDeviceStart fallita"},
      {"consumer thread refused", [](auto& m) { m.sistema.filoFallisce = true; }, 13, true,
       "[captorio][ERRORE] pthread_create del consumer fallita\n"},
  };
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    c.guasto(m);
    EXPECT_EQ(ModalitaStream(m.ambiente), c.codice) << c.nome;
    EXPECT_EQ(m.log.Conta(c.riga), 1) << c.nome;
    EXPECT_EQ(!Dividi(m.Uscita()).header.empty(), c.header) << c.nome;
    EXPECT_EQ(m.mac.OggettiVivi(), 0) << c.nome;
    EXPECT_EQ(m.stato.gRing.samples, nullptr) << c.nome;
    EXPECT_EQ(m.orologio.Trascorso(), std::chrono::milliseconds(0)) << "no primer: " << c.nome;
  }
}

// The first build plus rebuilds at tick 8 and tick 14 make three aggregates while the tap is
// created once, and the counted frames stay continuous across both rebuilds, 20 × 2400 in all.
TEST_F(Stream, DefaultOutputSwitchRebuildsWhileTheStreamGoesOn) {
  mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  EXPECT_EQ(EseguiStream([&](int tick) {
              mac.EseguiCicloIO(kFramePerTick);
              if (tick == 8) {
                EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
              }
              if (tick == 14) {  // two quick switches: one rebuild
                EXPECT_EQ(CambiaDefaultOutput(prove::kAltoparlanti), piattaforma::kNoError);
                // The loop exchanges the device-change flag to zero once per tick, so two switches
                // before the next check cause a single rebuild.
                EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
              }
              if (tick == 20) gInterrupted = 1;
            }),
            0);
  const Flusso f = Dividi(Uscita());
  EXPECT_EQ(f.header, "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}\n");
  EXPECT_TRUE(Conteggio(f.campioni, 2, 20 * kFramePerTick));  // no gap, no repeat, one header
  EXPECT_EQ(mac.AggregatiCreati(), 3);
  EXPECT_EQ(mac.CodeCreate(), 3);  // a primer after every start
  EXPECT_EQ(log.Conta("[captorio] default output CAMBIATO: ricostruisco l'aggregate sul device "
                      "nuovo (il tap sopravvive, è pre-routing)\n"),
            2);
  EXPECT_EQ(mac.TapCreati(), 1);
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// The new device's tap format is set to 44100 Hz before the switch, so the rebuild finds a rate
// the header cannot describe and the stream ends with 14 after 4 × 2400 = 9600 frames, with no
// interrupt needed.
TEST_F(Stream, SwitchToAnotherRateEndsWith14) {
  EXPECT_EQ(EseguiStream([&](int tick) {
              mac.EseguiCicloIO(kFramePerTick);
              if (tick == 4) {
                ImpostaFormato(44100, 2, kFloat);
                EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
              }
            }),
            14);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] formato del tap CAMBIATO col device nuovo "
                      "(48000Hz/2ch -> 44100Hz/2ch): l'header non può raccontarlo, esco (exit "
                      "14)\n"),
            1);
  EXPECT_EQ(log.Righe().back(), "[captorio] uscita con code=14 (frame catturati totali=9600)\n");
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// The speakers' rate changes while the default output stays the same: the rate check, not a
// rebuild, ends the stream with 14, again after 9600 frames and with one aggregate.
TEST_F(Stream, OutputRateChangedInPlaceEndsWith14) {
  mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  mac.OrologioAggregato(true);
  EXPECT_EQ(EseguiStream([&](int tick) {
              mac.EseguiCicloIO(kFramePerTick);
              if (tick == 4) mac.CambiaFrequenza(prove::kAltoparlanti, 44100);
            }),
            14);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] formato del tap CAMBIATO col device nuovo "
                      "(48000Hz/2ch -> 44100Hz/2ch): l'header non può raccontarlo, esco (exit "
                      "14)\n"),
            1);
  EXPECT_EQ(log.Righe().back(), "[captorio] uscita con code=14 (frame catturati totali=9600)\n");
  EXPECT_EQ(mac.AggregatiCreati(), 1) << "no default-output change, no rebuild";
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// The tap still states 48000 Hz while the speakers run at 96000; both the header and the start
// line carry the aggregate's delivery rate, and the mismatch is logged once.
TEST_F(Stream, HeaderCarriesTheOutputsRateWhenTheTapStatesAnother) {
  mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  ImpostaFrequenza(prove::kAltoparlanti, 96000);
  EXPECT_EQ(EseguiStream(IOFinoA(3)), 0);
  const Flusso f = Dividi(Uscita());
  EXPECT_EQ(f.header, "{\"proto\":1,\"sampleRate\":96000,\"channels\":2,\"format\":\"f32le\"}\n");
  EXPECT_TRUE(Conteggio(f.campioni, 2, 3 * kFramePerTick));
  EXPECT_TRUE(log.Contiene("[captorio] streaming avviato: 96000Hz 2ch f32le (tap a 2 canali)\n"));
  EXPECT_EQ(log.Conta("il tap dichiara 48000 Hz ma l'aggregate consegna i frame a 96000 Hz"), 1);
}

// No IO runs; on tick 2 the next device start is made to fail and the output is switched, so the
// rebuild fails, the stream ends with 14 and nothing is left alive.
TEST_F(Stream, FailedRebuildEndsWith14) {
  EXPECT_EQ(EseguiStream([&](int tick) {
              if (tick == 2) {
                mac.Fallisci("DeviceStart", -50);
                EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
              }
            }),
            14);
  EXPECT_TRUE(log.Contiene("ricostruzione dell'aggregate sul device nuovo FALLITA (exit 14)"));
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// A refused property listener only costs change detection: the stream still runs its two ticks, 2
// × 2400 = 4800 frames, and exits 0.
TEST_F(Stream, ListenerFailureIsTolerated) {
  mac.Fallisci("AddPropertyListener", -50);
  EXPECT_EQ(EseguiStream(IOFinoA(2)), 0);
  EXPECT_TRUE(log.Contiene("cambio device NON rilevabile in questa sessione"));
  EXPECT_EQ(log.Righe().back(), "[captorio] uscita con code=0 (frame catturati totali=4800)\n");
}

// No callback runs for the first 150 ticks, so the report at tick 100 finds the count still 0 and
// warns; by ticks 200 and 300 callbacks have run since the previous report, so the warning appears
// exactly once.
TEST_F(Stream, StalledDeviceIsReportedEveryFiveSeconds) {
  EXPECT_EQ(EseguiStream([&](int tick) {
              if (tick > 150) mac.EseguiCicloIO(480);  // the clock wakes up late
              if (tick == 300) gInterrupted = 1;
            }),
            0);
  EXPECT_EQ(log.Conta("[captorio] ATTENZIONE: IOProc fermo da ~5s (callback=0) — clock del "
                      "device freddo? (cold-start)\n"),
            1);
  EXPECT_EQ(log.Conta("ATTENZIONE: IOProc fermo"), 1);
}

TEST_F(Stream, OnlyExactZerosWhileCallbacksRunAreReportedWithTheirDuration) {
  // 0-5 s: the clock does not run yet; 5-15 s: zeros; 15-20 s: sound;
  // 20-25 s: zeros again.
  EXPECT_EQ(EseguiStream([&](int tick) {
              // Reports fall every 100 ticks: tick 100 sees no callback yet; ticks 200 and 300 see
              // only zeros, giving 5 then 10 s; tick 400 sees sound and resets; tick 500 sees
              // zeros again and restarts at 5.
              mac.Stato().riproduzione.tipo = tick > 300 && tick <= 400
                                             ? simmac::SimRiproduzione::Tipo::kConteggio
                                             : simmac::SimRiproduzione::Tipo::kSilenzio;
              if (tick > 100) mac.EseguiCicloIO(480);
              if (tick == 500) gInterrupted = 1;
            }),
            0);
  const char* kSilenzio = "[captorio] solo silenzio digitale da ~";
  std::vector<std::string> righe;
  for (const std::string& r : log.Righe()) {
    if (r.starts_with(kSilenzio) || r.starts_with("[captorio] ATTENZIONE: IOProc fermo")) {
      righe.push_back(r);
    }
  }
  const std::string kCausa =
      " s: permesso di registrazione dell'audio di sistema negato, o cuffia in modalità "
      "chiamata?\n";
  EXPECT_EQ(righe, (std::vector<std::string>{
                       "[captorio] ATTENZIONE: IOProc fermo da ~5s (callback=0) — clock del "
                       "device freddo? (cold-start)\n",
                       kSilenzio + std::string("5") + kCausa,
                       kSilenzio + std::string("10") + kCausa,
                       kSilenzio + std::string("5") + kCausa,
                   }));
}

// Nobody reads the pipe for the first 300 ticks, so the pipe fills, the consumer stalls and the
// ring drops frames; the test checks that drops are reported as a running total and that every
// frame that did arrive is whole and in order.
TEST_F(Stream, StalledReaderLosesFramesThenRecovers) {
  mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
  std::vector<unsigned char> letti;
  std::atomic<std::size_t> bytesLetti{0};
  std::thread lettore;
  const std::size_t header = IntestazioneStream(48000, 2).size();
  EXPECT_EQ(EseguiStream([&](int tick) {
              if (tick <= 400) mac.EseguiCicloIO(kFramePerTick);
              if (tick == 300) {  // the reader wakes up after 15 s
                lettore = std::thread([&] {
                  unsigned char buffer[65536];
                  for (;;) {
                    const ssize_t n = read(lettura, buffer, sizeof buffer);
                    if (n <= 0) break;
                    letti.insert(letti.end(), buffer, buffer + n);
                    bytesLetti += static_cast<std::size_t>(n);
                  }
                });
              }
              if (tick == 401) {
                // A stop while the pipe is full gives up what is left: stop
                // only once everything not dropped has been read.
                const std::uint64_t attesi =
                    400 * kFramePerTick - stato.gRing.overflowFrames.load();
                while (bytesLetti.load() < header + attesi * 8) std::this_thread::yield();
                // Raised only once header plus (400 × 2400 − dropped) × 8 bytes have been read,
                // eight bytes being one stereo frame of two floats.
                gInterrupted = 1;
              }
            }),
            0);
  // Closing the write end after the stream returns gives the reader thread end of file, so its
  // loop breaks and the join can finish.
  ChiudiScrittura();
  lettore.join();
  // The running total, every 5 s once frames were lost, never shrinking.
  std::vector<unsigned long long> totali;
  for (const auto& r : log.Righe()) {
    unsigned long long n = 0;
    if (std::sscanf(r.c_str(), "[captorio] overflow ring: %llu frame scartati", &n) == 1) {
      totali.push_back(n);
    }
  }
  // At least two reports, never decreasing, with the last larger than the first: frames kept being
  // dropped between reports.
  ASSERT_GE(totali.size(), 2u);
  for (std::size_t i = 1; i < totali.size(); ++i) EXPECT_GE(totali[i], totali[i - 1]);
  EXPECT_GT(totali.back(), totali.front());
  EXPECT_TRUE(log.Contiene("(consumer lento o stdout in pausa)"));
  const std::uint64_t overflow = stato.gRing.overflowFrames.load();
  // What arrived: whole frames in order, exactly the ones not dropped.
  const Flusso f = Dividi(letti);
  // Stereo, so frames are half the sample count; they must equal exactly the frames captured minus
  // those dropped.
  ASSERT_EQ(f.campioni.size() / 2, 400 * kFramePerTick - overflow);
  std::uint64_t precedente = 0;
  bool ordinati = true;
  for (std::size_t i = 0; i < f.campioni.size() / 2 && ordinati; ++i) {
    std::uint64_t frame = 0, frameDestro = 0;
    std::uint32_t canale = 0;
    // Each pair must decode as channel 0 then channel 1 of one frame, with frame numbers strictly
    // rising: dropped stretches leave gaps but never split, repeat or reorder a frame.
    ordinati = simmac::DecodificaCampioneConteggio(f.campioni[i * 2], &frame, &canale) && canale == 0 &&
               simmac::DecodificaCampioneConteggio(f.campioni[i * 2 + 1], &frameDestro, &canale) &&
               canale == 1 && frameDestro == frame && (i == 0 || frame > precedente);
    precedente = frame;
  }
  EXPECT_TRUE(ordinati);
}

// With filoFermo the wait hook no longer joins threads, so the consumer never reports finished and
// teardown passes all twenty 100 ms steps before detaching it.
TEST_F(Stream, ConsumerThatDoesNotStopIsLeftBehindAfterTwoSeconds) {
  sistema.filoFermo = true;
  EXPECT_EQ(EseguiStream([&](int tick) {
              mac.EseguiCicloIO(480);
              if (tick == 2) gInterrupted = 1;
            }),
            0);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] consumer non uscito entro 2s dallo stop: salto il join "
                      "ed esco comunque (mai un helper zombie)\n"),
            1);
  // Primer 400 ms, two ticks, twenty waits of 100 ms.
  EXPECT_EQ(orologio.Trascorso(), std::chrono::milliseconds(400 + 100 + 2000));
  EXPECT_NE(stato.gRing.samples, nullptr);  // the thread might still read it
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

// With gInterrupted already raised, start-up still completes and the primer plays, but the control
// loop is skipped: no tick runs, no frame is captured and teardown releases everything.
TEST_F(Stream, InterruptedDuringStartUpSkipsTheLoop) {
  gInterrupted = 1;
  EXPECT_EQ(EseguiStream([](int) { ADD_FAILURE() << "no tick expected"; }), 0);
  EXPECT_EQ(log.Righe().back(), "[captorio] uscita con code=0 (frame catturati totali=0)\n");
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

}  // namespace
}  // namespace captorio
