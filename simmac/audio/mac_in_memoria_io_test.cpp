// Taps, aggregate devices, IO procs and output queues of the in-memory Mac.
#include <gtest/gtest.h>

#include <cstring>

#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

// Records what an IO proc received.
struct Received {
  int calls = 0;
  std::uint32_t buffers = 0;
  std::vector<std::vector<float>> data;  // per buffer
  AudioObjectID device = 0;
};

OSStatus Record(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList* input,
                const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* client) {
  auto* r = static_cast<Received*>(client);
  ++r->calls;
  r->device = device;
  r->buffers = input ? input->mNumberBuffers : 0;
  r->data.clear();
  for (std::uint32_t b = 0; input && b < input->mNumberBuffers; ++b) {
    const auto* p = static_cast<const float*>(input->mBuffers[b].mData);
    r->data.emplace_back(p, p + input->mBuffers[b].mDataByteSize / 4);
  }
  return kNoError;
}

nlohmann::json Description(const std::string& uid, const std::string& tapUuid) {
  return {{"name", "ZimbranoCATap-Aggregate"}, {"uid", uid}, {"master", "BuiltInSpeakerDevice"},
          {"private", true}, {"stacked", false}, {"tapautostart", true},
          {"subdevices", {{{"uid", "BuiltInSpeakerDevice"}}}},
          {"taps", {{{"uid", tapUuid}, {"drift", true}}}}};
}

class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest() : mac_(*Scenario("portatile")) {}

  // Tap + aggregate + started proc, as a capture program builds them.
  void Build(const std::string& aggregateUid) {
    TapDescription d;
    d.name = "ZimbranoCATap";
    d.uuid = "TAP-UUID";
    d.isPrivate = true;
    if (!tap_) {
      ASSERT_EQ(mac_.CreateProcessTap(d, &tap_), kNoError);
    }
    ASSERT_EQ(mac_.CreateAggregateDevice(Description(aggregateUid, "TAP-UUID"), &aggregate_), kNoError);
    ASSERT_EQ(mac_.CreateIOProcID(aggregate_, Record, &received_, &proc_), kNoError);
    ASSERT_EQ(mac_.DeviceStart(aggregate_, proc_), kNoError);
  }
  void TearDownAggregate() {
    ASSERT_EQ(mac_.DeviceStop(aggregate_, proc_), kNoError);
    ASSERT_EQ(mac_.DestroyIOProcID(aggregate_, proc_), kNoError);
    ASSERT_EQ(mac_.DestroyAggregateDevice(aggregate_), kNoError);
  }

  MacInMemoria mac_;
  AudioObjectID tap_ = 0, aggregate_ = 0;
  AudioDeviceIOProcID proc_ = 0;
  Received received_;
};

TEST_F(CaptureTest, AggregateJoinsTheDeviceListWhileItExists) {
  Build("AGG-1");
  EXPECT_EQ(mac_.Stato().dispositivi.back().id, aggregate_);
  std::uint32_t transport = 0, size = 4;
  ASSERT_EQ(mac_.GetPropertyData(aggregate_, {sel::kTransportType}, 0, nullptr, &size, &transport), kNoError);
  EXPECT_EQ(transport, transport::kAggregate);
  AudioObjectID sub = 0;
  size = 4;
  ASSERT_EQ(mac_.GetPropertyData(aggregate_, {sel::kActiveSubDeviceList}, 0, nullptr, &size, &sub), kNoError);
  EXPECT_EQ(sub, 42u);
  EXPECT_EQ(mac_.DescrizioneUltimoAggregato()["uid"], "AGG-1");
  EXPECT_TRUE(mac_.InEsecuzione(aggregate_));
  // A second device with the same UID is refused.
  AudioObjectID other = 0;
  EXPECT_NE(mac_.CreateAggregateDevice(Description("AGG-1", "TAP-UUID"), &other), kNoError);

  TearDownAggregate();
  EXPECT_EQ(mac_.Stato().TrovaDispositivo(aggregate_), nullptr);
  EXPECT_EQ(mac_.DestroyAggregateDevice(aggregate_), kErrBadObject);
  ASSERT_EQ(mac_.DestroyProcessTap(tap_), kNoError);
  EXPECT_EQ(mac_.DestroyProcessTap(tap_), kErrBadObject);
  EXPECT_EQ(mac_.OggettiVivi(), 0);
  EXPECT_EQ(mac_.TapCreati(), 1);
  EXPECT_EQ(mac_.AggregatiDistrutti(), 1);
  EXPECT_EQ(mac_.IOProcDistrutti(), 1);
}

TEST_F(CaptureTest, TapPropertiesCarryTheStateFormat) {
  Build("AGG-1");
  AudioStreamBasicDescription f;
  std::uint32_t size = sizeof f;
  ASSERT_EQ(mac_.GetPropertyData(tap_, {sel::kTapFormat}, 0, nullptr, &size, &f), kNoError);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(f.mSampleRate, 48000);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);
  EXPECT_EQ(mac_.DescrizioniTap().at(0).name, "ZimbranoCATap");
  size = 39;
  EXPECT_EQ(mac_.GetPropertyData(tap_, {sel::kTapFormat}, 0, nullptr, &size, &f), kErrBadPropertySize);
}

TEST_F(CaptureTest, CountingSignalContinuesAcrossARebuild) {
  mac_.Stato().riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  Build("AGG-1");
  mac_.EseguiCicloIO(512);
  ASSERT_EQ(received_.buffers, 1u);  // interleaved: one buffer, both channels
  ASSERT_EQ(received_.data[0].size(), 1024u);
  std::uint64_t frame = 0;
  std::uint32_t channel = 0;
  ASSERT_TRUE(DecodificaCampioneConteggio(received_.data[0][1023], &frame, &channel));
  EXPECT_EQ(frame, 511u);
  EXPECT_EQ(channel, 1u);

  // The default output changes: the aggregate is rebuilt, the tap lives on,
  // now with one buffer per channel.
  TearDownAggregate();
  mac_.EseguiCicloIO(512);  // nothing started: nothing delivered, nothing counted
  EXPECT_EQ(received_.calls, 1);
  mac_.Stato().tapFormat.mFormatFlags |= kFormatFlagIsNonInterleaved;
  mac_.Stato().tapFormat.mBytesPerFrame = 4;
  Build("AGG-2");
  mac_.EseguiCicloIO(256);
  ASSERT_EQ(received_.buffers, 2u);
  ASSERT_EQ(received_.data[1].size(), 256u);
  ASSERT_TRUE(DecodificaCampioneConteggio(received_.data[1][0], &frame, &channel));
  EXPECT_EQ(frame, 512u);
  EXPECT_EQ(channel, 1u);
}

TEST_F(CaptureTest, StoppedProcIsNotCalledAndHandMadeInputIsPassedThrough) {
  Build("AGG-1");
  float samples[4] = {0.25f, -0.25f, 0.5f, -0.5f};
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = {2, sizeof samples, samples};
  mac_.EseguiCicloIO(&list);
  ASSERT_EQ(received_.calls, 1);
  EXPECT_EQ(received_.data[0], std::vector<float>(samples, samples + 4));
  ASSERT_EQ(mac_.DeviceStop(aggregate_, proc_), kNoError);
  mac_.EseguiCicloIO(&list);
  mac_.EseguiCicloIO(64);
  EXPECT_EQ(received_.calls, 1);
}

TEST_F(CaptureTest, IOProcErrorsAndFaults) {
  AudioDeviceIOProcID id = 0;
  EXPECT_EQ(mac_.CreateIOProcID(999, Record, &received_, &id), kErrBadObject);
  EXPECT_EQ(mac_.CreateIOProcID(42, nullptr, &received_, &id), kErrIllegalOperation);
  EXPECT_EQ(mac_.DeviceStart(42, 77), kErrIllegalOperation);
  mac_.Fallisci("DeviceStart", kErrIllegalOperation, 1);
  ASSERT_EQ(mac_.CreateIOProcID(42, Record, &received_, &id), kNoError);
  EXPECT_EQ(mac_.DeviceStart(42, id), kErrIllegalOperation);
  EXPECT_FALSE(mac_.InEsecuzione(42));
  EXPECT_EQ(mac_.DeviceStart(42, id), kNoError);
  mac_.EseguiCicloIO(16);
  EXPECT_EQ(received_.device, 42u);
  EXPECT_EQ(received_.buffers, 0u);  // speakers have no input
  mac_.Fallisci("CreateProcessTap", FourCC("!hog"), 1);
  AudioObjectID tap = 0;
  EXPECT_EQ(mac_.CreateProcessTap({}, &tap), static_cast<OSStatus>(FourCC("!hog")));
  EXPECT_EQ(mac_.TapCreati(), 0);
  EXPECT_EQ(mac_.OggettiVivi(), 1);  // the proc on the speakers
}

TEST(OutputQueue, PrimerSequenceAndLeaks) {
  MacInMemoria mac(*Scenario("portatile"));
  AudioStreamBasicDescription f{44100, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
  auto callback = [](void*, AudioQueueRef, AudioQueueBuffer*) {};
  AudioQueueRef q = 0;
  ASSERT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kNoError);
  for (int i = 0; i < 3; ++i) {
    AudioQueueBuffer* b = nullptr;
    ASSERT_EQ(mac.QueueAllocateBuffer(q, 35280, &b), kNoError);
    std::memset(b->mAudioData, 0, b->mAudioDataBytesCapacity);
    b->mAudioDataByteSize = b->mAudioDataBytesCapacity;
    ASSERT_EQ(mac.QueueEnqueueBuffer(q, b), kNoError);
  }
  AudioQueueBuffer foreign;
  EXPECT_NE(mac.QueueEnqueueBuffer(q, &foreign), kNoError);
  EXPECT_EQ(mac.QueueStart(q), kNoError);
  EXPECT_EQ(mac.OggettiVivi(), 1);
  EXPECT_EQ(mac.QueueStop(q, true), kNoError);
  EXPECT_EQ(mac.QueueDispose(q, true), kNoError);
  EXPECT_EQ(mac.QueueDispose(q, true), kErrBadObject);
  EXPECT_EQ(mac.OggettiVivi(), 0);

  f.mFormatID = FourCC("aac ");
  EXPECT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kErrUnsupportedFormat);
  mac.Fallisci("QueueNewOutput", kErrIllegalOperation, 1);
  f.mFormatID = kAudioFormatLinearPCM;
  EXPECT_EQ(mac.QueueNewOutput(f, callback, nullptr, &q), kErrIllegalOperation);
  EXPECT_EQ(mac.CodeCreate(), 1);
}

}  // namespace
}  // namespace simmac
