// The shared Mac: several instances (and processes) over one state folder.
#include "simmac/mac_condiviso.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "audio/oggetti_audio.h"
#include "comune/prove/cartella_temporanea.h"
#include "prove/indirizzo.h"
#include "prove/orologio_cicli_finto.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_condiviso.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using nlohmann::json;

using prove::A;

// Reads a four-byte property into a 32-bit value. Because `valore` starts at 0, a failed read
// yields 0, and the caller sees the failure only through the optional `status` out-parameter.
std::uint32_t U32(Audio& mac, AudioObjectID oggetto, const PropertyAddress& a,
                  OSStatus* status = nullptr) {
  std::uint32_t valore = 0, size = 4;
  OSStatus s = mac.GetPropertyData(oggetto, a, 0, nullptr, &size, &valore);
  if (status) *status = s;
  return valore;
}

// Lists the system's devices in two steps: it asks for the byte size, then for the data. Four
// bytes per id means 7 devices give a size of 28 and a vector of 7.
std::vector<AudioObjectID> Dispositivi(Audio& mac) {
  std::uint32_t size = 0;
  EXPECT_EQ(mac.GetPropertyDataSize(kSystemObject, A(sel::kDevices), 0, nullptr, &size), kNoError);
  std::vector<AudioObjectID> ids(size / 4);
  EXPECT_EQ(mac.GetPropertyData(kSystemObject, A(sel::kDevices), 0, nullptr, &size, ids.data()), kNoError);
  // The second call writes back the size it actually filled. Trimming to it keeps the vector from
  // holding zero ids if the list shrank between the two calls.
  ids.resize(size / 4);
  return ids;
}

// A pid that belonged to a process that has ended.
std::int32_t PidMorto() {
  // The child leaves at once, and `waitpid` reaps it, so the returned pid names a process that no
  // longer runs.
  pid_t figlio = ::fork();
  if (figlio == 0) ::_exit(0);
  int status = 0;
  ::waitpid(figlio, &status, 0);
  return figlio;
}

// Each test gets a fresh temporary folder that already holds the "completo" scenario under "audio"
// and a separate "ax" member. All instances built by `Mac` share one fake clock.
class ProvaMacCondiviso : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporanea_.Valida());
    ScriviStato(*Scenario("completo"));
  }

  void ScriviStato(const StatoAudioMac& s) {
    // `Crea` reports success with a falsy result, so the assertion fails the test if the folder
    // could not be written.
    ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"audio", s}, {"ax", {{"kept", true}}}}));
  }
  // Parses the "audio" member as it stands on disk now. If parsing fails, the test is marked
  // failed and a default state comes back, so callers can still index into it.
  StatoAudioMac LeggiStato() {
    StatoCondiviso stato(cartella_);
    std::string errore;
    auto s = StatoDaJson(stato.Leggi()["audio"], &errore);
    if (!s) ADD_FAILURE() << "state not readable: " << errore;
    return s.value_or(StatoAudioMac{});
  }
  // With pid 0 the instance behaves as the test's own process (owners are recorded as `getpid()`).
  // Any other pid makes it act as that process.
  std::unique_ptr<Audio> Mac(std::int32_t pid = 0) {
    OpzioniMacCondiviso o;
    o.pid = pid;
    o.orologio = orologio_;
    return NuovoMacCondiviso(cartella_, o);
  }

  comune::prove::CartellaTemporanea temporanea_{"mac-condiviso"};
  // This member is initialised from `temporanea_`, so it must stay declared after that member.
  std::string cartella_ = temporanea_.Testo();
  std::shared_ptr<OrologioCicliFinto> orologio_ = std::make_shared<OrologioCicliFinto>();
};

TEST_F(ProvaMacCondiviso, WritesOfOneInstanceAreSeenByAnotherAndHeardByItsListener) {
  // Two independent instances over the same folder. Anything one writes reaches the other only
  // through the shared state.
  auto a = Mac(), b = Mac();
  std::mutex m;
  std::condition_variable cv;
  int sentito = 0;
  // The listener counts only a notification that carries exactly one address and names the default
  // output. Any other shape leaves `sentito` at 0, and the wait below then fails.
  ASSERT_EQ(b->AddPropertyListener(kSystemObject, A(sel::kDefaultOutputDevice),
                                   [&](std::uint32_t n, const PropertyAddress* indirizzo) {
                                     std::lock_guard<std::mutex> lock(m);
                                     sentito += (n == 1 &&
                                                 indirizzo->selector == sel::kDefaultOutputDevice);
                                     cv.notify_all();
                                   }),
            kNoError);
  // The "completo" scenario starts with device 42 as the default output.
  EXPECT_EQ(U32(*b, kSystemObject, A(sel::kDefaultOutputDevice)), 42u);
  std::uint32_t cuffie = 43;
  ASSERT_EQ(a->SetPropertyData(kSystemObject, A(sel::kDefaultOutputDevice), 0, nullptr, 4, &cuffie),
            kNoError);
  // `b` sees `a`'s write at once, with no waiting, because the read goes to the shared state.
  EXPECT_EQ(U32(*b, kSystemObject, A(sel::kDefaultOutputDevice)), 43u);
  {
    std::unique_lock<std::mutex> lock(m);
    // The listener fires on another thread some time after the write, so the test waits up to 5 s
    // instead of checking straight away.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return sentito == 1; }));
  }
  // The other side's member of the state survives the write.
  StatoCondiviso stato(cartella_);
  EXPECT_EQ(stato.Leggi()["ax"]["kept"], true);

  std::uint32_t uno = 1;
  // `b` mutes input element 2 of device 44. Then `a` reads it back, and the file itself records
  // the change.
  ASSERT_EQ(b->SetPropertyData(44, A(sel::kMute, kScopeInput, 2), 0, nullptr, 4, &uno), kNoError);
  EXPECT_EQ(U32(*a, 44, A(sel::kMute, kScopeInput, 2)), 1u);
  EXPECT_TRUE(LeggiStato().TrovaDispositivo(44)->mutiIngresso[2].muto);
  // A mute on device 45's input scope without an element number is refused with
  // `kErrIllegalOperation`.
  EXPECT_EQ(a->SetPropertyData(45, A(sel::kMute, kScopeInput), 0, nullptr, 4, &uno),
            kErrIllegalOperation);
}

// The delay itself is measured by the benchmark script.
TEST_F(ProvaMacCondiviso, AChangeByAnotherProcessIsHeard) {
  auto mac = Mac();
  std::mutex m;
  std::condition_variable cv;
  bool sentito = false;
  ASSERT_EQ(mac->AddPropertyListener(kSystemObject, A(sel::kDefaultOutputDevice),
                                     [&](std::uint32_t, const PropertyAddress*) {
                                       std::lock_guard<std::mutex> lock(m);
                                       sentito = true;
                                       cv.notify_all();
                                     }),
            kNoError);
  // The child writes through its own instance. The parent's listener must hear a change that never
  // passed through its own process.
  pid_t figlio = ::fork();
  if (figlio == 0) {
    auto altro = NuovoMacCondiviso(cartella_);
    std::uint32_t cuffie = 43;
    OSStatus s =
        altro->SetPropertyData(kSystemObject, A(sel::kDefaultOutputDevice), 0, nullptr, 4, &cuffie);
    ::_exit(s == kNoError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(figlio, &status, 0), figlio);
  // The child's exit code carries whether its write succeeded. A zero status is required before
  // waiting on the listener.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return sentito; }));
}

TEST_F(ProvaMacCondiviso, CaptureObjectsAreRecordedWithTheirOwner) {
  auto proprietario = Mac();
  // The parent process is alive and is not this one, so objects owned by this process count as
  // another owner's for `altro`.
  auto altro = Mac(::getppid());  // as seen from another live process
  AudioObjectID tap = 0, aggregato = 0;
  TapDescription d;
  d.name = "ZimbranoCATap";
  ASSERT_EQ(proprietario->CreateProcessTap(d, &tap), kNoError);
  StatoAudioMac s = LeggiStato();
  ASSERT_EQ(s.taps.size(), 1u);
  EXPECT_EQ(s.taps[0].pidProprietario, ::getpid());
  // 36 characters is the length of a UUID in its canonical hyphenated text form.
  EXPECT_EQ(s.taps[0].description.uuid.size(), 36u);  // a fresh UUID was given
  // The aggregate takes the tap by the UUID just recorded in the file, with the built-in speaker
  // as both master and subdevice.
  json descrizione = {{"name", "ZimbranoCATap-Aggregate"}, {"uid", proprietario->NewUUID()},
               {"master", "BuiltInSpeakerDevice"}, {"private", true},
               {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
               {"taps", {{{"uid", s.taps[0].description.uuid}, {"drift", true}}}}};
  ASSERT_EQ(proprietario->CreateAggregateDevice(descrizione, &aggregato), kNoError);
  // The new aggregate is appended, so it comes last in the owner's device list.
  EXPECT_EQ(Dispositivi(*proprietario).back(), aggregato);
  EXPECT_EQ(U32(*proprietario, aggregato, A(sel::kTransportType)), transport::kAggregate);
  // Private: the other process does not see it.
  std::vector<AudioObjectID> visto = Dispositivi(*altro);
  // Being private, the aggregate is left out of the list seen by another pid.
  EXPECT_EQ(std::count(visto.begin(), visto.end(), aggregato), 0);
  AudioStreamBasicDescription f;
  std::uint32_t size = sizeof f;
  ASSERT_EQ(proprietario->GetPropertyData(tap, A(sel::kTapFormat), 0, nullptr, &size, &f),
            kNoError);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);

  ASSERT_EQ(proprietario->DestroyAggregateDevice(aggregato), kNoError);
  ASSERT_EQ(proprietario->DestroyProcessTap(tap), kNoError);
  EXPECT_TRUE(LeggiStato().taps.empty());
  EXPECT_TRUE(LeggiStato().aggregati.empty());
  // After both objects are destroyed, the owner sees the scenario's 7 devices again.
  EXPECT_EQ(Dispositivi(*proprietario).size(), 7u);
}

TEST_F(ProvaMacCondiviso, ObjectsOfADeadOwnerAreGoneAndCleanedAtTheNextWrite) {
  StatoAudioMac s = *Scenario("completo");
  std::int32_t morto = PidMorto();
  // Taking the next free id by hand keeps the tap from colliding with the scenario's objects.
  AudioObjectID tap = s.prossimoIdOggetto++;
  s.taps.push_back({tap, {"ZimbranoCATap", "DEAD-TAP", 0, true, true, {}}, morto});
  AudioObjectID agg = 0;
  json descrizione = {{"uid", "DEAD-AGG"}, {"master", "BuiltInSpeakerDevice"}, {"private", false},
               {"taps", {{{"uid", "DEAD-TAP"}}}}};
  // The aggregate is made public on purpose, so its absence below comes from its owner being dead,
  // not from privacy.
  ASSERT_EQ(oggetti::AggiungiAggregato(s, descrizione, morto, &agg), kNoError);
  ScriviStato(s);
  auto mac = Mac();
  std::vector<AudioObjectID> visto = Dispositivi(*mac);
  EXPECT_EQ(std::count(visto.begin(), visto.end(), agg), 0);
  EXPECT_FALSE(mac->HasProperty(tap, A(sel::kTapFormat)));
  EXPECT_EQ(LeggiStato().taps.size(), 1u);  // still in the file...
  std::uint32_t uno = 1;
  // Any successful write, here a mute on device 41, purges objects whose owner is dead.
  ASSERT_EQ(mac->SetPropertyData(41, A(sel::kMute, kScopeInput), 0, nullptr, 4, &uno), kNoError);
  EXPECT_TRUE(LeggiStato().taps.empty());   // ...until someone writes
  EXPECT_TRUE(LeggiStato().aggregati.empty());
}

TEST_F(ProvaMacCondiviso, StartedProcGetsTheCountingSignalInTheTapsLayout) {
  StatoAudioMac s = *Scenario("portatile");
  // With the counting signal, each sample encodes its frame index and its channel, and
  // `DecodificaCampioneConteggio` recovers both.
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  // Non-interleaved with 4 bytes per frame: the tap delivers one buffer per channel, holding one
  // float per frame.
  s.tapFormat.mFormatFlags |= kFormatFlagIsNonInterleaved;
  s.tapFormat.mBytesPerFrame = s.tapFormat.mBytesPerPacket = 4;
  // 480 frames per cycle: every delivery adds 480 samples to `destro`, which the modulo check
  // below relies on.
  s.TrovaDispositivo(42)->bufferFrameSize = 480;
  ScriviStato(s);
  auto mac = Mac();
  AudioObjectID tap = 0, aggregato = 0;
  ASSERT_EQ(mac->CreateProcessTap({}, &tap), kNoError);
  json descrizione = {{"uid", "AGG"}, {"master", "BuiltInSpeakerDevice"}, {"private", true},
               {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
               {"taps", {{{"uid", LeggiStato().taps[0].description.uuid}}}}};
  ASSERT_EQ(mac->CreateAggregateDevice(descrizione, &aggregato), kNoError);

  // This structure is shared between the IO thread (inside `proc`) and the test thread, always
  // under `m`.
  struct Visto {
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> destro;  // channel 1
    std::uint32_t nBuffer = 0;
    bool fermato = false, chiamatoDopoLoStop = false;
  } visto;
  auto proc = [](AudioObjectID, const AudioTimeStamp*, const AudioBufferList* ingresso,
                 const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* c) -> OSStatus {
    auto* visto = static_cast<Visto*>(c);
    std::lock_guard<std::mutex> lock(visto->m);
    // A call that arrives after the test set `fermato` is recorded, to prove `DeviceStop` left no
    // late callback.
    if (visto->fermato) visto->chiamatoDopoLoStop = true;
    visto->nBuffer = ingresso->mNumberBuffers;
    const auto* p = static_cast<const float*>(ingresso->mBuffers[1].mData);
    // Buffer 1 is the right channel. Its byte size divided by 4 gives the number of floats
    // appended.
    visto->destro.insert(visto->destro.end(), p, p + ingresso->mBuffers[1].mDataByteSize / 4);
    visto->cv.notify_all();
    return kNoError;
  };
  AudioDeviceIOProcID id = 0;
  ASSERT_EQ(mac->CreateIOProcID(aggregato, proc, &visto, &id), kNoError);
  ASSERT_EQ(mac->DeviceStart(aggregato, id), kNoError);
  {
    std::unique_lock<std::mutex> lock(visto.m);
    // Waits for 20 full cycles, 9600 samples.
    ASSERT_TRUE(visto.cv.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return visto.destro.size() >= 480 * 20; }));
  }
  // A tap format changed while running reaches the program when it rebuilds
  // its aggregate, not in the middle of its stream.
  ASSERT_FALSE(StatoCondiviso(cartella_).Aggiorna([](json& doc) {
    // The new flags drop non-interleaved. The checks below prove the running stream keeps two
    // buffers regardless.
    doc["audio"]["tapFormat"]["flags"] = kFormatFlagIsFloat | kFormatFlagIsPacked;
    return true;
  }));
  {
    std::unique_lock<std::mutex> lock(visto.m);
    std::size_t adesso = visto.destro.size();
    // Five more cycles after the change, so the check covers frames delivered after the rewrite.
    ASSERT_TRUE(visto.cv.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return visto.destro.size() >= adesso + 480 * 5; }));
  }
  ASSERT_EQ(mac->DeviceStop(aggregato, id), kNoError);
  {
    std::lock_guard<std::mutex> lock(visto.m);
    visto.fermato = true;
    EXPECT_EQ(visto.nBuffer, 2u);
    EXPECT_EQ(visto.destro.size() % 480, 0u);
    // Sample f must carry frame f on channel 1, so frames run unbroken from 0 with no gap or
    // repeat across the format change.
    for (std::size_t f = 0; f < visto.destro.size(); ++f) {
      std::uint64_t frame = 0;
      std::uint32_t canale = 0;
      ASSERT_TRUE(DecodificaCampioneConteggio(visto.destro[f], &frame, &canale));
      ASSERT_EQ(frame, f);
      ASSERT_EQ(canale, 1u);
    }
  }
  ASSERT_EQ(mac->DestroyIOProcID(aggregato, id), kNoError);
  ASSERT_EQ(mac->DestroyAggregateDevice(aggregato), kNoError);
  ASSERT_EQ(mac->DestroyProcessTap(tap), kNoError);
  std::lock_guard<std::mutex> lock(visto.m);
  EXPECT_FALSE(visto.chiamatoDopoLoStop);
}

// Writes an IO proc's input stream usage.
OSStatus Uso(Audio& mac, AudioObjectID dispositivo, AudioDeviceIOProcID proc,
             std::vector<std::uint32_t> flags) {
  // Four 64-bit words give 32 zeroed bytes with 8-byte alignment, room for the header and the few
  // stream flags used here.
  std::vector<std::uint64_t> memoria(4, 0);
  auto* uso = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(memoria.data());
  uso->mIOProc = proc;
  uso->mNumberStreams = static_cast<std::uint32_t>(flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) uso->mStreamIsOn[i] = flags[i];
  // `IOProcStreamUsageBytes` sizes the write to the stream count, so only the filled flags are
  // sent.
  return mac.SetPropertyData(
      dispositivo, A(sel::kIOProcStreamUsage, kScopeInput), 0, nullptr,
      static_cast<std::uint32_t>(IOProcStreamUsageBytes(uso->mNumberStreams)), uso);
}

TEST_F(ProvaMacCondiviso, RealMacBehavioursReachTheIOThreadAndOtherProcesses) {
  constexpr AudioObjectID kAirPods = 45;  // an output with a microphone
  StatoAudioMac s = *Scenario("completo");
  // Both switches are on so that the aggregate takes its master's rate and the device's own input
  // buffer comes ahead of the tap buffer, as the checks below expect.
  s.orologioAggregato = true;
  s.flussiSottoDispositivi = true;
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  s.TrovaDispositivo(kAirPods)->nominalSampleRate = 24000;  // a headset in its call profile
  const std::int64_t inizio = orologio_->AdessoNs();
  // The zeros fault runs from 1 s to 2 s after `inizio` on the fake clock.
  s.zeri = SimZeri{inizio + 1'000'000'000, inizio + 2'000'000'000};
  ScriviStato(s);
  auto mac = Mac(), altro = Mac();
  AudioObjectID tap = 0, aggregato = 0;
  ASSERT_EQ(mac->CreateProcessTap({}, &tap), kNoError);
  // The master and only subdevice is an input by this UID, whose rate the aggregate must report.
  const std::string uid = "A0-B1-C2-D3-E4-F5:input";
  json descrizione = {{"uid", "AGG"},
                      {"master", uid},
                      {"private", true},
                      {"subdevices", {{{"uid", uid}}}},
                      {"taps", {{{"uid", LeggiStato().taps[0].description.uuid}}}}};
  ASSERT_EQ(mac->CreateAggregateDevice(descrizione, &aggregato), kNoError);
  std::uint32_t size = 8;
  double frequenza = 0;
  ASSERT_EQ(
      mac->GetPropertyData(aggregato, A(sel::kNominalSampleRate), 0, nullptr, &size, &frequenza),
      kNoError);
  EXPECT_EQ(frequenza, 24000);

  struct Ciclo {
    std::uint64_t orarioHost;
    std::uint32_t nBuffer, frames;
    bool micNullo, zeri;
  };
  struct Visto {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Ciclo> cicli;
  } visto;
  auto proc = [](AudioObjectID, const AudioTimeStamp* adesso, const AudioBufferList* ingresso,
                 const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* c) -> OSStatus {
    auto* visto = static_cast<Visto*>(c);
    std::lock_guard<std::mutex> lock(visto->m);
    // The tap's buffer is the last one. Buffer 0 is the microphone's.
    const AudioBuffer& bufferTap = ingresso->mBuffers[ingresso->mNumberBuffers - 1];
    const auto* p = static_cast<const float*>(bufferTap.mData);
    bool zeri = true;
    for (std::uint32_t i = 0; i < bufferTap.mDataByteSize / 4; ++i) zeri = zeri && p[i] == 0.0f;
    visto->cicli.push_back({adesso->mHostTime, ingresso->mNumberBuffers,
                            bufferTap.mDataByteSize / 8, ingresso->mBuffers[0].mData == nullptr,
                            zeri});
    visto->cv.notify_all();
    return kNoError;
  };
  // Waits up to 20 s until the latest cycle's host time passes `t`.
  auto attendiOltre = [&](std::int64_t t) {
    std::unique_lock<std::mutex> lock(visto.m);
    return visto.cv.wait_for(lock, std::chrono::seconds(20), [&] {
      return !visto.cicli.empty() && static_cast<std::int64_t>(visto.cicli.back().orarioHost) > t;
    });
  };
  AudioDeviceIOProcID id = 0;
  ASSERT_EQ(mac->CreateIOProcID(aggregato, proc, &visto, &id), kNoError);
  // The microphone's stream is switched off before the start: never opened.
  ASSERT_EQ(Uso(*mac, aggregato, id, {0, 1}), kNoError);
  ASSERT_EQ(mac->DeviceStart(aggregato, id), kNoError);
  // The other instance sees that the microphone was never opened.
  EXPECT_EQ(U32(*altro, kAirPods, A(sel::kIsRunningSomewhere)), 0u);
  // Running to 2.5 s covers cycles before, inside and after the zero window.
  ASSERT_TRUE(attendiOltre(inizio + 2'500'000'000));
  {
    std::lock_guard<std::mutex> lock(visto.m);
    for (const Ciclo& c : visto.cicli) {
      ASSERT_EQ(c.nBuffer, 2u);
      ASSERT_TRUE(c.micNullo);
      const auto orarioHost = static_cast<std::int64_t>(c.orarioHost);
      // The zeros fault covers the cycles that end in its stretch.
      ASSERT_EQ(c.zeri, orarioHost >= inizio + 1'000'000'000 && orarioHost < inizio + 2'000'000'000)
          << orarioHost - inizio;
    }
    // Paced at the headset's rate: a cycle of 512 frames every 21.3 ms.
    const Ciclo& a = visto.cicli[visto.cicli.size() - 2];
    const Ciclo& b = visto.cicli.back();
    // For example, 512 frames at 24000 Hz give 21,333,333 ns between consecutive host times,
    // within 1 ns.
    EXPECT_NEAR(static_cast<double>(b.orarioHost - a.orarioHost), b.frames * 1e9 / 24000, 1);
  }

  // Switched on while running, the microphone opens, for every process to see.
  ASSERT_EQ(Uso(*mac, aggregato, id, {1, 1}), kNoError);
  // Turning the stream on while running opens the device. The other instance's view goes to 1, and
  // the file lists this pid as an input user.
  EXPECT_EQ(U32(*altro, kAirPods, A(sel::kIsRunningSomewhere)), 1u);
  EXPECT_EQ(LeggiStato().TrovaDispositivo(kAirPods)->utentiIngresso,
            std::vector<std::int32_t>{::getpid()});

  // The headset's rate changes in place: heard on the aggregate, and the
  // cycle follows.
  std::mutex m;
  std::condition_variable cv;
  int sentito = 0;
  ASSERT_EQ(mac->AddPropertyListener(aggregato, A(sel::kNominalSampleRate),
                                     [&](std::uint32_t, const PropertyAddress*) {
                                       std::lock_guard<std::mutex> lock(m);
                                       ++sentito;
                                       cv.notify_all();
                                     }),
            kNoError);
  // The rate is rewritten straight in the shared document, as another process would, without going
  // through `mac`.
  ASSERT_FALSE(StatoCondiviso(cartella_).Aggiorna([&](json& doc) {
    for (auto& d : doc["audio"]["devices"]) {
      if (d["id"] == kAirPods) d["nominalSampleRate"] = 16000;
    }
    return true;
  }));
  {
    std::unique_lock<std::mutex> lock(m);
    // Exactly one notification is expected for the single rate change.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return sentito == 1; }));
  }
  // Half a second past now leaves room for cycles paced at the new rate.
  ASSERT_TRUE(attendiOltre(orologio_->AdessoNs() + 500'000'000));
  {
    std::lock_guard<std::mutex> lock(visto.m);
    const Ciclo& a = visto.cicli[visto.cicli.size() - 2];
    const Ciclo& b = visto.cicli.back();
    // At 16000 Hz, for example, 512 frames give 32,000,000 ns between cycles.
    EXPECT_NEAR(static_cast<double>(b.orarioHost - a.orarioHost), b.frames * 1e9 / 16000, 1);
    // With the stream switched on, the microphone buffer is no longer null.
    EXPECT_FALSE(b.micNullo);
  }
  ASSERT_EQ(mac->DeviceStop(aggregato, id), kNoError);
  // Stopping closes the microphone again for every process.
  EXPECT_EQ(U32(*altro, kAirPods, A(sel::kIsRunningSomewhere)), 0u);
  ASSERT_EQ(mac->DestroyIOProcID(aggregato, id), kNoError);
  ASSERT_EQ(mac->DestroyAggregateDevice(aggregato), kNoError);
  ASSERT_EQ(mac->DestroyProcessTap(tap), kNoError);
}

TEST_F(ProvaMacCondiviso, CountedFaultsAreUsedUpForEveryone) {
  StatoAudioMac s = *Scenario("portatile");
  // The fault fails `GetPropertyData` of the default output with `kErrIllegalOperation`, and its
  // count of 1 lets it fire a single time.
  s.guasti.push_back({"GetPropertyData", std::nullopt, sel::kDefaultOutputDevice, kErrIllegalOperation, 1});
  ScriviStato(s);
  auto a = Mac(), b = Mac();
  OSStatus status = kNoError;
  U32(*a, kSystemObject, A(sel::kDefaultOutputDevice), &status);
  EXPECT_EQ(status, kErrIllegalOperation);
  // `a` used up the count in the shared state, so `b` reads normally.
  U32(*b, kSystemObject, A(sel::kDefaultOutputDevice), &status);
  EXPECT_EQ(status, kNoError);
  // A fault whose count reaches zero is removed from the file.
  EXPECT_TRUE(LeggiStato().guasti.empty());
}

TEST_F(ProvaMacCondiviso, WithoutAnAudioMemberTheMachineHasNoMacOS) {
  // The state holds only an "ax" member, so the Mac has no audio state at all.
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"ax", json::object()}}));
  auto mac = Mac();
  EXPECT_FALSE(mac->GetSystemVersion());
  EXPECT_TRUE(Dispositivi(*mac).empty());
  std::uint32_t size = 0;
  // With no state, even device 41 is unknown, so the call reports a bad object.
  EXPECT_EQ(mac->GetPropertyDataSize(41, A(sel::kName), 0, nullptr, &size), kErrBadObject);
  AudioObjectID tap = 0;
  EXPECT_NE(mac->CreateProcessTap({}, &tap), kNoError);
  StatoCondiviso stato(cartella_);
  EXPECT_FALSE(stato.Leggi().contains("audio"));  // nothing was invented
}

}  // namespace
}  // namespace simmac
