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

std::uint32_t U32(Audio& mac, AudioObjectID object, const PropertyAddress& a, OSStatus* status = nullptr) {
  std::uint32_t value = 0, size = 4;
  OSStatus s = mac.GetPropertyData(object, a, 0, nullptr, &size, &value);
  if (status) *status = s;
  return value;
}

std::vector<AudioObjectID> Devices(Audio& mac) {
  std::uint32_t size = 0;
  EXPECT_EQ(mac.GetPropertyDataSize(kSystemObject, A(sel::kDevices), 0, nullptr, &size), kNoError);
  std::vector<AudioObjectID> ids(size / 4);
  EXPECT_EQ(mac.GetPropertyData(kSystemObject, A(sel::kDevices), 0, nullptr, &size, ids.data()), kNoError);
  ids.resize(size / 4);
  return ids;
}

// A pid that belonged to a process that has ended.
std::int32_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class MacCondivisoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporanea_.Valida());
    Write(*Scenario("completo"));
  }

  void Write(const StatoAudioMac& s) {
    ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"audio", s}, {"ax", {{"kept", true}}}}));
  }
  StatoAudioMac Read() {
    StatoCondiviso stato(cartella_);
    std::string error;
    auto s = StatoDaJson(stato.Leggi()["audio"], &error);
    if (!s) ADD_FAILURE() << "state not readable: " << error;
    return s.value_or(StatoAudioMac{});
  }
  std::unique_ptr<Audio> Mac(std::int32_t pid = 0) {
    OpzioniMacCondiviso o;
    o.pid = pid;
    o.orologio = clock_;
    return NuovoMacCondiviso(cartella_, o);
  }

  comune::prove::CartellaTemporanea temporanea_{"mac-condiviso"};
  std::string cartella_ = temporanea_.Testo();
  std::shared_ptr<OrologioCicliFinto> clock_ = std::make_shared<OrologioCicliFinto>();
};

TEST_F(MacCondivisoTest, WritesOfOneInstanceAreSeenByAnotherAndHeardByItsListener) {
  auto a = Mac(), b = Mac();
  std::mutex m;
  std::condition_variable cv;
  int heard = 0;
  ASSERT_EQ(b->AddPropertyListener(kSystemObject, A(sel::kDefaultOutputDevice),
                                   [&](std::uint32_t n, const PropertyAddress* addr) {
                                     std::lock_guard<std::mutex> lock(m);
                                     heard += (n == 1 && addr->selector == sel::kDefaultOutputDevice);
                                     cv.notify_all();
                                   }),
            kNoError);
  EXPECT_EQ(U32(*b, kSystemObject, A(sel::kDefaultOutputDevice)), 42u);
  std::uint32_t headphones = 43;
  ASSERT_EQ(a->SetPropertyData(kSystemObject, A(sel::kDefaultOutputDevice), 0, nullptr, 4, &headphones), kNoError);
  EXPECT_EQ(U32(*b, kSystemObject, A(sel::kDefaultOutputDevice)), 43u);
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard == 1; }));
  }
  // The other side's member of the state survives the write.
  StatoCondiviso stato(cartella_);
  EXPECT_EQ(stato.Leggi()["ax"]["kept"], true);

  std::uint32_t one = 1;
  ASSERT_EQ(b->SetPropertyData(44, A(sel::kMute, kScopeInput, 2), 0, nullptr, 4, &one), kNoError);
  EXPECT_EQ(U32(*a, 44, A(sel::kMute, kScopeInput, 2)), 1u);
  EXPECT_TRUE(Read().TrovaDispositivo(44)->mutiIngresso[2].muto);
  EXPECT_EQ(a->SetPropertyData(45, A(sel::kMute, kScopeInput), 0, nullptr, 4, &one), kErrIllegalOperation);
}

// The delay itself is measured by the benchmark script.
TEST_F(MacCondivisoTest, AChangeByAnotherProcessIsHeard) {
  auto mac = Mac();
  std::mutex m;
  std::condition_variable cv;
  bool heard = false;
  ASSERT_EQ(mac->AddPropertyListener(kSystemObject, A(sel::kDefaultOutputDevice),
                                     [&](std::uint32_t, const PropertyAddress*) {
                                       std::lock_guard<std::mutex> lock(m);
                                       heard = true;
                                       cv.notify_all();
                                     }),
            kNoError);
  pid_t child = ::fork();
  if (child == 0) {
    auto other = NuovoMacCondiviso(cartella_);
    std::uint32_t headphones = 43;
    OSStatus s = other->SetPropertyData(kSystemObject, A(sel::kDefaultOutputDevice), 0, nullptr, 4, &headphones);
    ::_exit(s == kNoError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard; }));
}

TEST_F(MacCondivisoTest, CaptureObjectsAreRecordedWithTheirOwner) {
  auto owner = Mac();
  auto other = Mac(::getppid());  // as seen from another live process
  AudioObjectID tap = 0, aggregate = 0;
  TapDescription d;
  d.name = "ZimbranoCATap";
  ASSERT_EQ(owner->CreateProcessTap(d, &tap), kNoError);
  StatoAudioMac s = Read();
  ASSERT_EQ(s.taps.size(), 1u);
  EXPECT_EQ(s.taps[0].pidProprietario, ::getpid());
  EXPECT_EQ(s.taps[0].description.uuid.size(), 36u);  // a fresh UUID was given
  json desc = {{"name", "ZimbranoCATap-Aggregate"}, {"uid", owner->NewUUID()},
               {"master", "BuiltInSpeakerDevice"}, {"private", true},
               {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
               {"taps", {{{"uid", s.taps[0].description.uuid}, {"drift", true}}}}};
  ASSERT_EQ(owner->CreateAggregateDevice(desc, &aggregate), kNoError);
  EXPECT_EQ(Devices(*owner).back(), aggregate);
  EXPECT_EQ(U32(*owner, aggregate, A(sel::kTransportType)), transport::kAggregate);
  // Private: the other process does not see it.
  std::vector<AudioObjectID> seen = Devices(*other);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), aggregate), 0);
  AudioStreamBasicDescription f;
  std::uint32_t size = sizeof f;
  ASSERT_EQ(owner->GetPropertyData(tap, A(sel::kTapFormat), 0, nullptr, &size, &f), kNoError);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);

  ASSERT_EQ(owner->DestroyAggregateDevice(aggregate), kNoError);
  ASSERT_EQ(owner->DestroyProcessTap(tap), kNoError);
  EXPECT_TRUE(Read().taps.empty());
  EXPECT_TRUE(Read().aggregati.empty());
  EXPECT_EQ(Devices(*owner).size(), 7u);
}

TEST_F(MacCondivisoTest, ObjectsOfADeadOwnerAreGoneAndCleanedAtTheNextWrite) {
  StatoAudioMac s = *Scenario("completo");
  std::int32_t dead = DeadPid();
  AudioObjectID tap = s.prossimoIdOggetto++;
  s.taps.push_back({tap, {"ZimbranoCATap", "DEAD-TAP", 0, true, true, {}}, dead});
  AudioObjectID agg = 0;
  json desc = {{"uid", "DEAD-AGG"}, {"master", "BuiltInSpeakerDevice"}, {"private", false},
               {"taps", {{{"uid", "DEAD-TAP"}}}}};
  ASSERT_EQ(oggetti::AggiungiAggregato(s, desc, dead, &agg), kNoError);
  Write(s);
  auto mac = Mac();
  std::vector<AudioObjectID> seen = Devices(*mac);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), agg), 0);
  EXPECT_FALSE(mac->HasProperty(tap, A(sel::kTapFormat)));
  EXPECT_EQ(Read().taps.size(), 1u);  // still in the file...
  std::uint32_t one = 1;
  ASSERT_EQ(mac->SetPropertyData(41, A(sel::kMute, kScopeInput), 0, nullptr, 4, &one), kNoError);
  EXPECT_TRUE(Read().taps.empty());   // ...until someone writes
  EXPECT_TRUE(Read().aggregati.empty());
}

TEST_F(MacCondivisoTest, StartedProcGetsTheCountingSignalInTheTapsLayout) {
  StatoAudioMac s = *Scenario("portatile");
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  s.tapFormat.mFormatFlags |= kFormatFlagIsNonInterleaved;
  s.tapFormat.mBytesPerFrame = s.tapFormat.mBytesPerPacket = 4;
  s.TrovaDispositivo(42)->bufferFrameSize = 480;
  Write(s);
  auto mac = Mac();
  AudioObjectID tap = 0, aggregate = 0;
  ASSERT_EQ(mac->CreateProcessTap({}, &tap), kNoError);
  json desc = {{"uid", "AGG"}, {"master", "BuiltInSpeakerDevice"}, {"private", true},
               {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
               {"taps", {{{"uid", Read().taps[0].description.uuid}}}}};
  ASSERT_EQ(mac->CreateAggregateDevice(desc, &aggregate), kNoError);

  struct Seen {
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> right;  // channel 1
    std::uint32_t buffers = 0;
    bool stopped = false, calledAfterStop = false;
  } seen;
  auto proc = [](AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in,
                 const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* c) -> OSStatus {
    auto* seen = static_cast<Seen*>(c);
    std::lock_guard<std::mutex> lock(seen->m);
    if (seen->stopped) seen->calledAfterStop = true;
    seen->buffers = in->mNumberBuffers;
    const auto* p = static_cast<const float*>(in->mBuffers[1].mData);
    seen->right.insert(seen->right.end(), p, p + in->mBuffers[1].mDataByteSize / 4);
    seen->cv.notify_all();
    return kNoError;
  };
  AudioDeviceIOProcID id = 0;
  ASSERT_EQ(mac->CreateIOProcID(aggregate, proc, &seen, &id), kNoError);
  ASSERT_EQ(mac->DeviceStart(aggregate, id), kNoError);
  {
    std::unique_lock<std::mutex> lock(seen.m);
    ASSERT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen.right.size() >= 480 * 20; }));
  }
  // A tap format changed while running reaches the program when it rebuilds
  // its aggregate, not in the middle of its stream.
  ASSERT_FALSE(StatoCondiviso(cartella_).Aggiorna([](json& doc) {
    doc["audio"]["tapFormat"]["flags"] = kFormatFlagIsFloat | kFormatFlagIsPacked;
    return true;
  }));
  {
    std::unique_lock<std::mutex> lock(seen.m);
    std::size_t now = seen.right.size();
    ASSERT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(20), [&] { return seen.right.size() >= now + 480 * 5; }));
  }
  ASSERT_EQ(mac->DeviceStop(aggregate, id), kNoError);
  {
    std::lock_guard<std::mutex> lock(seen.m);
    seen.stopped = true;
    EXPECT_EQ(seen.buffers, 2u);
    EXPECT_EQ(seen.right.size() % 480, 0u);
    for (std::size_t f = 0; f < seen.right.size(); ++f) {
      std::uint64_t frame = 0;
      std::uint32_t channel = 0;
      ASSERT_TRUE(DecodificaCampioneConteggio(seen.right[f], &frame, &channel));
      ASSERT_EQ(frame, f);
      ASSERT_EQ(channel, 1u);
    }
  }
  ASSERT_EQ(mac->DestroyIOProcID(aggregate, id), kNoError);
  ASSERT_EQ(mac->DestroyAggregateDevice(aggregate), kNoError);
  ASSERT_EQ(mac->DestroyProcessTap(tap), kNoError);
  std::lock_guard<std::mutex> lock(seen.m);
  EXPECT_FALSE(seen.calledAfterStop);
}

// Writes an IO proc's input stream usage.
OSStatus Uso(Audio& mac, AudioObjectID device, AudioDeviceIOProcID proc, std::vector<std::uint32_t> flags) {
  std::vector<std::uint64_t> memory(4, 0);
  auto* usage = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(memory.data());
  usage->mIOProc = proc;
  usage->mNumberStreams = static_cast<std::uint32_t>(flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) usage->mStreamIsOn[i] = flags[i];
  return mac.SetPropertyData(device, A(sel::kIOProcStreamUsage, kScopeInput), 0, nullptr,
                             static_cast<std::uint32_t>(IOProcStreamUsageBytes(usage->mNumberStreams)), usage);
}

TEST_F(MacCondivisoTest, RealMacBehavioursReachTheIOThreadAndOtherProcesses) {
  constexpr AudioObjectID kAirPods = 45;  // an output with a microphone
  StatoAudioMac s = *Scenario("completo");
  s.orologioAggregato = true;
  s.flussiSottoDispositivi = true;
  s.riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  s.TrovaDispositivo(kAirPods)->nominalSampleRate = 24000;  // a headset in its call profile
  const std::int64_t start = clock_->AdessoNs();
  s.zeri = SimZeri{start + 1'000'000'000, start + 2'000'000'000};
  Write(s);
  auto mac = Mac(), other = Mac();
  AudioObjectID tap = 0, aggregate = 0;
  ASSERT_EQ(mac->CreateProcessTap({}, &tap), kNoError);
  const std::string uid = "A0-B1-C2-D3-E4-F5:input";
  json desc = {{"uid", "AGG"}, {"master", uid}, {"private", true}, {"subdevices", {{{"uid", uid}}}},
               {"taps", {{{"uid", Read().taps[0].description.uuid}}}}};
  ASSERT_EQ(mac->CreateAggregateDevice(desc, &aggregate), kNoError);
  std::uint32_t size = 8;
  double rate = 0;
  ASSERT_EQ(mac->GetPropertyData(aggregate, A(sel::kNominalSampleRate), 0, nullptr, &size, &rate), kNoError);
  EXPECT_EQ(rate, 24000);

  struct Ciclo {
    std::uint64_t host;
    std::uint32_t buffers, frames;
    bool micNull, zeri;
  };
  struct Seen {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Ciclo> cycles;
  } seen;
  auto proc = [](AudioObjectID, const AudioTimeStamp* now, const AudioBufferList* in,
                 const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* c) -> OSStatus {
    auto* seen = static_cast<Seen*>(c);
    std::lock_guard<std::mutex> lock(seen->m);
    const AudioBuffer& tapBuffer = in->mBuffers[in->mNumberBuffers - 1];
    const auto* p = static_cast<const float*>(tapBuffer.mData);
    bool zeri = true;
    for (std::uint32_t i = 0; i < tapBuffer.mDataByteSize / 4; ++i) zeri = zeri && p[i] == 0.0f;
    seen->cycles.push_back({now->mHostTime, in->mNumberBuffers, tapBuffer.mDataByteSize / 8,
                            in->mBuffers[0].mData == nullptr, zeri});
    seen->cv.notify_all();
    return kNoError;
  };
  auto waitPast = [&](std::int64_t t) {
    std::unique_lock<std::mutex> lock(seen.m);
    return seen.cv.wait_for(lock, std::chrono::seconds(20), [&] {
      return !seen.cycles.empty() && static_cast<std::int64_t>(seen.cycles.back().host) > t;
    });
  };
  AudioDeviceIOProcID id = 0;
  ASSERT_EQ(mac->CreateIOProcID(aggregate, proc, &seen, &id), kNoError);
  // The microphone's stream is switched off before the start: never opened.
  ASSERT_EQ(Uso(*mac, aggregate, id, {0, 1}), kNoError);
  ASSERT_EQ(mac->DeviceStart(aggregate, id), kNoError);
  EXPECT_EQ(U32(*other, kAirPods, A(sel::kIsRunningSomewhere)), 0u);
  ASSERT_TRUE(waitPast(start + 2'500'000'000));
  {
    std::lock_guard<std::mutex> lock(seen.m);
    for (const Ciclo& c : seen.cycles) {
      ASSERT_EQ(c.buffers, 2u);
      ASSERT_TRUE(c.micNull);
      const auto host = static_cast<std::int64_t>(c.host);
      // The zeros fault covers the cycles that end in its stretch.
      ASSERT_EQ(c.zeri, host >= start + 1'000'000'000 && host < start + 2'000'000'000) << host - start;
    }
    // Paced at the headset's rate: a cycle of 512 frames every 21.3 ms.
    const Ciclo& a = seen.cycles[seen.cycles.size() - 2];
    const Ciclo& b = seen.cycles.back();
    EXPECT_NEAR(static_cast<double>(b.host - a.host), b.frames * 1e9 / 24000, 1);
  }

  // Switched on while running, the microphone opens, for every process to see.
  ASSERT_EQ(Uso(*mac, aggregate, id, {1, 1}), kNoError);
  EXPECT_EQ(U32(*other, kAirPods, A(sel::kIsRunningSomewhere)), 1u);
  EXPECT_EQ(Read().TrovaDispositivo(kAirPods)->utentiIngresso, std::vector<std::int32_t>{::getpid()});

  // The headset's rate changes in place: heard on the aggregate, and the
  // cycle follows.
  std::mutex m;
  std::condition_variable cv;
  int heard = 0;
  ASSERT_EQ(mac->AddPropertyListener(aggregate, A(sel::kNominalSampleRate),
                                     [&](std::uint32_t, const PropertyAddress*) {
                                       std::lock_guard<std::mutex> lock(m);
                                       ++heard;
                                       cv.notify_all();
                                     }),
            kNoError);
  ASSERT_FALSE(StatoCondiviso(cartella_).Aggiorna([&](json& doc) {
    for (auto& d : doc["audio"]["devices"]) {
      if (d["id"] == kAirPods) d["nominalSampleRate"] = 16000;
    }
    return true;
  }));
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard == 1; }));
  }
  ASSERT_TRUE(waitPast(clock_->AdessoNs() + 500'000'000));
  {
    std::lock_guard<std::mutex> lock(seen.m);
    const Ciclo& a = seen.cycles[seen.cycles.size() - 2];
    const Ciclo& b = seen.cycles.back();
    EXPECT_NEAR(static_cast<double>(b.host - a.host), b.frames * 1e9 / 16000, 1);
    EXPECT_FALSE(b.micNull);
  }
  ASSERT_EQ(mac->DeviceStop(aggregate, id), kNoError);
  EXPECT_EQ(U32(*other, kAirPods, A(sel::kIsRunningSomewhere)), 0u);
  ASSERT_EQ(mac->DestroyIOProcID(aggregate, id), kNoError);
  ASSERT_EQ(mac->DestroyAggregateDevice(aggregate), kNoError);
  ASSERT_EQ(mac->DestroyProcessTap(tap), kNoError);
}

TEST_F(MacCondivisoTest, CountedFaultsAreUsedUpForEveryone) {
  StatoAudioMac s = *Scenario("portatile");
  s.guasti.push_back({"GetPropertyData", std::nullopt, sel::kDefaultOutputDevice, kErrIllegalOperation, 1});
  Write(s);
  auto a = Mac(), b = Mac();
  OSStatus status = kNoError;
  U32(*a, kSystemObject, A(sel::kDefaultOutputDevice), &status);
  EXPECT_EQ(status, kErrIllegalOperation);
  U32(*b, kSystemObject, A(sel::kDefaultOutputDevice), &status);
  EXPECT_EQ(status, kNoError);
  EXPECT_TRUE(Read().guasti.empty());
}

TEST_F(MacCondivisoTest, WithoutAnAudioMemberTheMachineHasNoMacOS) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"ax", json::object()}}));
  auto mac = Mac();
  EXPECT_FALSE(mac->GetSystemVersion());
  EXPECT_TRUE(Devices(*mac).empty());
  std::uint32_t size = 0;
  EXPECT_EQ(mac->GetPropertyDataSize(41, A(sel::kName), 0, nullptr, &size), kErrBadObject);
  AudioObjectID tap = 0;
  EXPECT_NE(mac->CreateProcessTap({}, &tap), kNoError);
  StatoCondiviso stato(cartella_);
  EXPECT_FALSE(stato.Leggi().contains("audio"));  // nothing was invented
}

}  // namespace
}  // namespace simmac
