// Taps, aggregate devices, IO procs and output queues of the in-memory Mac.
#include <gtest/gtest.h>

#include <cstring>

#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

// Records what an IO proc received.
struct Ricezione {
  int chiamate = 0;
  std::uint32_t nBuffer = 0;
  std::vector<std::vector<float>> dati;  // per buffer
  AudioObjectID dispositivo = 0;
};

// Counts the call and keeps only the last cycle, since dati is cleared on entry, copying each
// input buffer as 32-bit floats (mDataByteSize / 4). For example, 512 interleaved stereo frames
// arrive as 4096 bytes and become 1024 floats. A null input leaves nBuffer at 0 and dati empty.
OSStatus Annota(AudioObjectID dispositivo, const AudioTimeStamp*, const AudioBufferList* ingresso,
                  const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* cliente) {
  auto* r = static_cast<Ricezione*>(cliente);
  ++r->chiamate;
  r->dispositivo = dispositivo;
  r->nBuffer = ingresso ? ingresso->mNumberBuffers : 0;
  r->dati.clear();
  for (std::uint32_t b = 0; ingresso && b < ingresso->mNumberBuffers; ++b) {
    const auto* p = static_cast<const float*>(ingresso->mBuffers[b].mData);
    r->dati.emplace_back(p, p + ingresso->mBuffers[b].mDataByteSize / 4);
  }
  return kNoError;
}

// Builds an aggregate on the built-in speakers that names one tap by its UUID, with drift on. The
// UID is a parameter so a second aggregate can be built after the first is destroyed, because an
// aggregate with a UID already in use is refused.
nlohmann::json Descrizione(const std::string& uid, const std::string& uuidTap) {
  return {{"name", "ZimbranoCATap-Aggregate"}, {"uid", uid}, {"master", "BuiltInSpeakerDevice"},
          {"private", true}, {"stacked", false}, {"tapautostart", true},
          {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
          {"taps", {{{"uid", uuidTap}, {"drift", true}}}}};
}

class ProvaCattura : public ::testing::Test {
 protected:
  // Each test starts from its own simulated Mac built from the "portatile" scenario, so counters
  // and objects never carry over between tests.
  ProvaCattura() : mac_(*Scenario("portatile")) {}

  // Tap + aggregate + started proc, as a capture program builds them.
  void Costruisci(const std::string& uidAggregato) {
    TapDescription d;
    d.name = "ZimbranoCATap";
    d.uuid = "TAP-UUID";
    d.isPrivate = true;
    // The tap is created only on the first build. A rebuild reuses it, which keeps TapCreati at 1
    // and lets the counting signal continue across aggregates.
    if (!tap_) {
      ASSERT_EQ(mac_.CreateProcessTap(d, &tap_), kNoError);
    }
    ASSERT_EQ(mac_.CreateAggregateDevice(Descrizione(uidAggregato, "TAP-UUID"), &aggregato_),
              kNoError);
    // The proc gets ricevuto_ as its client pointer, so ricevuto_ must outlive the registered
    // proc.
    ASSERT_EQ(mac_.CreateIOProcID(aggregato_, Annota, &ricevuto_, &proc_), kNoError);
    ASSERT_EQ(mac_.DeviceStart(aggregato_, proc_), kNoError);
  }
  // Tears down in reverse order: stop, then destroy the proc, then destroy the aggregate. The tap
  // is left alive for a later Costruisci.
  void SmontaAggregato() {
    ASSERT_EQ(mac_.DeviceStop(aggregato_, proc_), kNoError);
    ASSERT_EQ(mac_.DestroyIOProcID(aggregato_, proc_), kNoError);
    ASSERT_EQ(mac_.DestroyAggregateDevice(aggregato_), kNoError);
  }

  MacInMemoria mac_;
  AudioObjectID tap_ = 0, aggregato_ = 0;
  AudioDeviceIOProcID proc_ = 0;
  Ricezione ricevuto_;
};

TEST_F(ProvaCattura, AggregateJoinsTheDeviceListWhileItExists) {
  Costruisci("AGG-1");
  // A new aggregate is appended at the end of the simulated device list.
  EXPECT_EQ(mac_.Stato().dispositivi.back().id, aggregato_);
  std::uint32_t transport = 0, size = 4;
  ASSERT_EQ(mac_.GetPropertyData(aggregato_, {sel::kTransportType}, 0, nullptr, &size, &transport),
            kNoError);
  EXPECT_EQ(transport, transport::kAggregate);
  AudioObjectID sotto = 0;
  size = 4;
  ASSERT_EQ(
      mac_.GetPropertyData(aggregato_, {sel::kActiveSubDeviceList}, 0, nullptr, &size, &sotto),
      kNoError);
  // The speakers' UID in the description resolves to object 42, the speakers in this scenario.
  EXPECT_EQ(sotto, 42u);
  EXPECT_EQ(mac_.DescrizioneUltimoAggregato()["uid"], "AGG-1");
  EXPECT_TRUE(mac_.InEsecuzione(aggregato_));
  // A second device with the same UID is refused.
  AudioObjectID altro = 0;
  EXPECT_NE(mac_.CreateAggregateDevice(Descrizione("AGG-1", "TAP-UUID"), &altro), kNoError);

  SmontaAggregato();
  EXPECT_EQ(mac_.Stato().TrovaDispositivo(aggregato_), nullptr);
  // Destroying an aggregate again, or a tap again, fails with kErrBadObject instead of succeeding
  // twice.
  EXPECT_EQ(mac_.DestroyAggregateDevice(aggregato_), kErrBadObject);
  ASSERT_EQ(mac_.DestroyProcessTap(tap_), kNoError);
  EXPECT_EQ(mac_.DestroyProcessTap(tap_), kErrBadObject);
  EXPECT_EQ(mac_.OggettiVivi(), 0);
  EXPECT_EQ(mac_.TapCreati(), 1);
  EXPECT_EQ(mac_.AggregatiDistrutti(), 1);
  EXPECT_EQ(mac_.IOProcDistrutti(), 1);
}

TEST_F(ProvaCattura, TapPropertiesCarryTheStateFormat) {
  Costruisci("AGG-1");
  AudioStreamBasicDescription f;
  std::uint32_t size = sizeof f;
  ASSERT_EQ(mac_.GetPropertyData(tap_, {sel::kTapFormat}, 0, nullptr, &size, &f), kNoError);
  // The size is written back as the full 40-byte AudioStreamBasicDescription. A buffer one byte
  // short is rejected below.
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(f.mSampleRate, 48000);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);
  EXPECT_EQ(mac_.DescrizioniTap().at(0).name, "ZimbranoCATap");
  size = 39;
  EXPECT_EQ(mac_.GetPropertyData(tap_, {sel::kTapFormat}, 0, nullptr, &size, &f), kErrBadPropertySize);
}

TEST_F(ProvaCattura, CountingSignalContinuesAcrossARebuild) {
  mac_.Stato().riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  Costruisci("AGG-1");
  mac_.EseguiCicloIO(512);
  ASSERT_EQ(ricevuto_.nBuffer, 1u);  // interleaved: one buffer, both channels
  // 512 frames times 2 interleaved channels is 1024 samples. The last one, index 1023, must decode
  // as frame 511, channel 1.
  ASSERT_EQ(ricevuto_.dati[0].size(), 1024u);
  std::uint64_t frame = 0;
  std::uint32_t canale = 0;
  ASSERT_TRUE(DecodificaCampioneConteggio(ricevuto_.dati[0][1023], &frame, &canale));
  EXPECT_EQ(frame, 511u);
  EXPECT_EQ(canale, 1u);

  // The default output changes: the aggregate is rebuilt, the tap lives on,
  // now with one buffer per channel.
  SmontaAggregato();
  // With the proc destroyed, the cycle reaches no one and the counting signal does not advance.
  // That is why the next delivered frame is 512, not 1024.
  mac_.EseguiCicloIO(512);  // nothing started: nothing delivered, nothing counted
  EXPECT_EQ(ricevuto_.chiamate, 1);
  // Non-interleaved with 4 bytes per frame means one float per channel per buffer, so the rebuilt
  // aggregate delivers two buffers of 256 samples each.
  mac_.Stato().tapFormat.mFormatFlags |= kFormatFlagIsNonInterleaved;
  mac_.Stato().tapFormat.mBytesPerFrame = 4;
  Costruisci("AGG-2");
  mac_.EseguiCicloIO(256);
  ASSERT_EQ(ricevuto_.nBuffer, 2u);
  ASSERT_EQ(ricevuto_.dati[1].size(), 256u);
  ASSERT_TRUE(DecodificaCampioneConteggio(ricevuto_.dati[1][0], &frame, &canale));
  EXPECT_EQ(frame, 512u);
  EXPECT_EQ(canale, 1u);
}

TEST_F(ProvaCattura, StoppedProcIsNotCalledAndHandMadeInputIsPassedThrough) {
  Costruisci("AGG-1");
  float samples[4] = {0.25f, -0.25f, 0.5f, -0.5f};
  AudioBufferList lista;
  lista.mNumberBuffers = 1;
  // Two channels, 16 bytes: four floats, or two stereo frames, handed to the proc unchanged.
  lista.mBuffers[0] = {2, sizeof samples, samples};
  mac_.EseguiCicloIO(&lista);
  ASSERT_EQ(ricevuto_.chiamate, 1);
  EXPECT_EQ(ricevuto_.dati[0], std::vector<float>(samples, samples + 4));
  ASSERT_EQ(mac_.DeviceStop(aggregato_, proc_), kNoError);
  mac_.EseguiCicloIO(&lista);
  // Neither form of EseguiCicloIO calls a stopped proc.
  mac_.EseguiCicloIO(64);
  EXPECT_EQ(ricevuto_.chiamate, 1);
}

TEST_F(ProvaCattura, IOProcErrorsAndFaults) {
  AudioDeviceIOProcID id = 0;
  // An unknown device gives kErrBadObject. A null proc, or starting an unregistered proc ID, gives
  // kErrIllegalOperation.
  EXPECT_EQ(mac_.CreateIOProcID(999, Annota, &ricevuto_, &id), kErrBadObject);
  EXPECT_EQ(mac_.CreateIOProcID(42, nullptr, &ricevuto_, &id), kErrIllegalOperation);
  EXPECT_EQ(mac_.DeviceStart(42, 77), kErrIllegalOperation);
  // Arms one failure of DeviceStart with this status. The first start fails and leaves the device
  // stopped, and the second succeeds.
  mac_.Fallisci("DeviceStart", kErrIllegalOperation, 1);
  ASSERT_EQ(mac_.CreateIOProcID(42, Annota, &ricevuto_, &id), kNoError);
  EXPECT_EQ(mac_.DeviceStart(42, id), kErrIllegalOperation);
  EXPECT_FALSE(mac_.InEsecuzione(42));
  EXPECT_EQ(mac_.DeviceStart(42, id), kNoError);
  mac_.EseguiCicloIO(16);
  EXPECT_EQ(ricevuto_.dispositivo, 42u);
  EXPECT_EQ(ricevuto_.nBuffer, 0u);  // speakers have no input
  // The injected status is returned as is. No tap is counted, and only the proc registered on the
  // speakers stays live.
  mac_.Fallisci("CreateProcessTap", FourCC("!hog"), 1);
  AudioObjectID tap = 0;
  EXPECT_EQ(mac_.CreateProcessTap({}, &tap), static_cast<OSStatus>(FourCC("!hog")));
  EXPECT_EQ(mac_.TapCreati(), 0);
  EXPECT_EQ(mac_.OggettiVivi(), 1);  // the proc on the speakers
}

TEST(OutputQueue, PrimerSequenceAndLeaks) {
  MacInMemoria mac(*Scenario("portatile"));
  // Stereo linear PCM at 44100 Hz with 8-byte frames of two 32-bit samples.
  AudioStreamBasicDescription f{44100, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
  auto callback = [](void*, AudioQueueRef, AudioQueueBuffer*) {};
  AudioQueueRef q = 0;
  ASSERT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kNoError);
  for (int i = 0; i < 3; ++i) {
    AudioQueueBuffer* b = nullptr;
    // 35280 bytes is 4410 frames of 8 bytes, a tenth of a second at 44100 Hz. Three such buffers
    // are primed before the start.
    ASSERT_EQ(mac.QueueAllocateBuffer(q, 35280, &b), kNoError);
    std::memset(b->mAudioData, 0, b->mAudioDataBytesCapacity);
    b->mAudioDataByteSize = b->mAudioDataBytesCapacity;
    ASSERT_EQ(mac.QueueEnqueueBuffer(q, b), kNoError);
  }
  AudioQueueBuffer estraneo;
  // A buffer not allocated by this queue is refused.
  EXPECT_NE(mac.QueueEnqueueBuffer(q, &estraneo), kNoError);
  EXPECT_EQ(mac.QueueStart(q), kNoError);
  // The queue counts as one live object even with three buffers allocated.
  EXPECT_EQ(mac.OggettiVivi(), 1);
  EXPECT_EQ(mac.QueueStop(q, true), kNoError);
  EXPECT_EQ(mac.QueueDispose(q, true), kNoError);
  EXPECT_EQ(mac.QueueDispose(q, true), kErrBadObject);
  EXPECT_EQ(mac.OggettiVivi(), 0);

  f.mFormatID = FourCC("aac ");
  // Only linear PCM is accepted. The injected failure then applies to the next, otherwise valid,
  // call.
  EXPECT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kErrUnsupportedFormat);
  mac.Fallisci("QueueNewOutput", kErrIllegalOperation, 1);
  f.mFormatID = kAudioFormatLinearPCM;
  EXPECT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kErrIllegalOperation);
  // Only the one successful QueueNewOutput is counted here. The unsupported format and the
  // injected failure leave the count at 1.
  EXPECT_EQ(mac.CodeCreate(), 1);
}

}  // namespace
}  // namespace simmac
