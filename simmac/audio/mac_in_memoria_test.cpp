/*
 * Exercises the in-memory Mac simulator, built from the "completo" scenario, through its property
 * calls. It covers status codes for missing objects and properties, list truncation, size checks,
 * per-scope streams, strings, mute and default-device writes with listener notices, process
 * objects, and injected faults with call counting. Each test gets a fresh fixture, so state
 * changed through Stato() lasts only for that test. The helper methods wrap the raw
 * size-and-pointer calls, and the device ids 41 to 47 and their traits come from the scenario.
 */
#include "simmac/mac_in_memoria.h"

#include <gtest/gtest.h>

#include <cstring>

#include "prove/indirizzo.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using prove::A;

class ProvaMacInMemoria : public ::testing::Test {
 protected:
  // Every test starts from the same scenario state, so no test sees another's writes.
  ProvaMacInMemoria() : mac_(*Scenario("completo")) {}

  // Two-step read: a size query, then the data. The read may return fewer bytes than asked, so the
  // vector is trimmed to the returned size / 4 ids.
  std::vector<AudioObjectID> ListaId(AudioObjectID oggetto, const PropertyAddress& a) {
    std::uint32_t size = 0;
    EXPECT_EQ(mac_.GetPropertyDataSize(oggetto, a, 0, nullptr, &size), kNoError);
    std::vector<AudioObjectID> ids(size / 4);
    EXPECT_EQ(mac_.GetPropertyData(oggetto, a, 0, nullptr, &size, ids.data()), kNoError);
    ids.resize(size / 4);
    return ids;
  }
  // Reads a 4-byte value and hands back the status, so callers can check failures as well as
  // values.
  OSStatus U32(AudioObjectID oggetto, const PropertyAddress& a, std::uint32_t* valore) {
    std::uint32_t size = 4;
    return mac_.GetPropertyData(oggetto, a, 0, nullptr, &size, valore);
  }
  // ReleaseString runs whether or not the read succeeded, so no reference from a successful read
  // is kept. The text is copied out only on success.
  OSStatus LeggiStringa(AudioObjectID oggetto, const PropertyAddress& a, std::string* testo) {
    StringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    OSStatus status = mac_.GetPropertyData(oggetto, a, 0, nullptr, &size, &ref);
    if (status == kNoError) *testo = StringValue(ref);
    ReleaseString(ref);
    return status;
  }
  // Always writes exactly 4 bytes, the size that mute and default-device writes must match.
  OSStatus ScriviU32(AudioObjectID oggetto, const PropertyAddress& a, std::uint32_t valore) {
    return mac_.SetPropertyData(oggetto, a, 0, nullptr, 4, &valore);
  }

  MacInMemoria mac_;
};

// Table-driven: each case gives the status GetPropertyDataSize must return, and HasProperty and
// GetPropertyData are checked against that same status.
TEST_F(ProvaMacInMemoria, StatusesOfMissingObjectsAndProperties) {
  struct Caso {
    const char* cosa;
    AudioObjectID oggetto;
    PropertyAddress indirizzo;
    OSStatus status;  // of GetPropertyDataSize; HasProperty is true only for kNoError
  };
  // Mutes are looked up per element, so device 44 answers for channel 2 but not for element 0 or
  // channel 3. The active sub-device list needs an aggregate transport, which 47 has and 41 lacks.
  const Caso casi[] = {
      {"unknown object", 999, A(sel::kName), kErrBadObject},
      {"stream ids are no objects here", 0, A(sel::kName), kErrBadObject},
      {"system lacks a device property", kSystemObject, A(sel::kMute, kScopeInput), kErrUnknownProperty},
      {"speakers have no input mute", 42, A(sel::kMute, kScopeInput), kErrUnknownProperty},
      {"mute only in input scope", 41, A(sel::kMute, kScopeOutput), kErrUnknownProperty},
      {"usb mic has no element-0 mute", 44, A(sel::kMute, kScopeInput, 0), kErrUnknownProperty},
      {"usb mic has channel 2 mute", 44, A(sel::kMute, kScopeInput, 2), kNoError},
      {"usb mic has no channel 3", 44, A(sel::kMute, kScopeInput, 3), kErrUnknownProperty},
      {"only aggregates have agrp", 41, A(sel::kActiveSubDeviceList), kErrUnknownProperty},
      {"aggregate has agrp", 47, A(sel::kActiveSubDeviceList), kNoError},
      {"a device is no process", 41, A(sel::kProcessBundleID), kErrUnknownProperty},
      {"system has processes", kSystemObject, A(sel::kProcessObjectList), kNoError},
  };
  for (const auto& c : casi) {
    std::uint32_t size = 0;
    EXPECT_EQ(mac_.GetPropertyDataSize(c.oggetto, c.indirizzo, 0, nullptr, &size), c.status)
        << c.cosa;
    EXPECT_EQ(mac_.HasProperty(c.oggetto, c.indirizzo), c.status == kNoError) << c.cosa;
    std::uint32_t valore = 0, spazio = 4;
    // Data reads are checked only for failing cases, because the present properties differ in size
    // and type.
    if (c.status != kNoError) {
      EXPECT_EQ(mac_.GetPropertyData(c.oggetto, c.indirizzo, 0, nullptr, &spazio, &valore),
                c.status)
          << c.cosa;
    }
  }
}

TEST_F(ProvaMacInMemoria, SystemListsAndDefaults) {
  // Devices appear in scenario order, and the defaults are 41 for input and 42 for output.
  EXPECT_EQ(ListaId(kSystemObject, A(sel::kDevices)),
            (std::vector<AudioObjectID>{41, 42, 43, 44, 45, 46, 47}));
  std::uint32_t id = 0;
  ASSERT_EQ(U32(kSystemObject, A(sel::kDefaultInputDevice), &id), kNoError);
  EXPECT_EQ(id, 41u);
  ASSERT_EQ(U32(kSystemObject, A(sel::kDefaultOutputDevice), &id), kNoError);
  EXPECT_EQ(id, 42u);
  // The process list exists even when it is empty; clearing haOggettiProcesso is what removes it.
  EXPECT_TRUE(ListaId(kSystemObject, A(sel::kProcessObjectList)).empty());
  mac_.Stato().haOggettiProcesso = false;
  EXPECT_FALSE(mac_.HasProperty(kSystemObject, A(sel::kProcessObjectList)));
}

TEST_F(ProvaMacInMemoria, ListsAreCutToWholeIdsThatFit) {
  AudioObjectID ids[3] = {0, 0, 0};
  std::uint32_t size = 11;  // room for two whole ids and a bit
  // Lists take whole 4-byte ids only: 11 rounds down to 8, so two ids are copied and size is
  // rewritten to 8.
  ASSERT_EQ(mac_.GetPropertyData(kSystemObject, A(sel::kDevices), 0, nullptr, &size, ids), kNoError);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(ids[0], 41u);
  EXPECT_EQ(ids[1], 42u);
  EXPECT_EQ(ids[2], 0u);  // untouched
}

TEST_F(ProvaMacInMemoria, FixedSizeValuesNeedTheirRoom) {
  // Fixed values need at least their own size. Three bytes cannot hold the 4-byte transport type,
  // and a string needs room for a whole StringRef, which this test expects to exceed 4 bytes.
  std::uint32_t valore = 0, size = 3;
  EXPECT_EQ(mac_.GetPropertyData(41, A(sel::kTransportType), 0, nullptr, &size, &valore),
            kErrBadPropertySize);
  StringRef ref = nullptr;
  size = 4;
  EXPECT_EQ(mac_.GetPropertyData(41, A(sel::kName), 0, nullptr, &size, &ref), kErrBadPropertySize);
  double frequenza = 0;
  // The nominal rate is a double, so it needs 8 bytes.
  size = 8;
  ASSERT_EQ(mac_.GetPropertyData(41, A(sel::kNominalSampleRate), 0, nullptr, &size, &frequenza),
            kNoError);
  EXPECT_EQ(frequenza, 48000);
}

TEST_F(ProvaMacInMemoria, StreamsAndConfigurationPerScope) {
  // Stream lists are per scope: 41 has one input stream and no output stream, 42 has no input
  // stream, and 45 has one output stream.
  EXPECT_EQ(ListaId(41, A(sel::kStreams, kScopeInput)).size(), 1u);
  EXPECT_TRUE(ListaId(41, A(sel::kStreams, kScopeOutput)).empty());
  EXPECT_TRUE(ListaId(42, A(sel::kStreams, kScopeInput)).empty());
  EXPECT_EQ(ListaId(45, A(sel::kStreams, kScopeOutput)).size(), 1u);

  std::uint32_t size = 0;
  ASSERT_EQ(mac_.GetPropertyDataSize(44, A(sel::kStreamConfiguration, kScopeInput), 0, nullptr, &size), kNoError);
  // A uint64 vector rounds the byte size up to whole 8-byte units and gives the buffer list a
  // suitable alignment.
  std::vector<std::uint64_t> memory((size + 7) / 8);
  ASSERT_EQ(mac_.GetPropertyData(44, A(sel::kStreamConfiguration, kScopeInput), 0, nullptr, &size,
                                 memory.data()), kNoError);
  auto* lista = reinterpret_cast<AudioBufferList*>(memory.data());
  ASSERT_EQ(lista->mNumberBuffers, 1u);
  EXPECT_EQ(lista->mBuffers[0].mNumberChannels, 2u);
  EXPECT_EQ(lista->mBuffers[0].mData, nullptr);

  // Device 42 has no input streams but still reports an input configuration: a bare header with
  // zero buffers, so only the first word is written.
  ASSERT_EQ(mac_.GetPropertyDataSize(42, A(sel::kStreamConfiguration, kScopeInput), 0, nullptr, &size), kNoError);
  std::uint32_t empty[2] = {99, 99};
  ASSERT_EQ(mac_.GetPropertyData(42, A(sel::kStreamConfiguration, kScopeInput), 0, nullptr, &size, empty), kNoError);
  EXPECT_EQ(empty[0], 0u);  // no buffers
}

TEST_F(ProvaMacInMemoria, StringsAndUnreadableOnes) {
  std::string testo;
  ASSERT_EQ(LeggiStringa(41, A(sel::kDeviceUID), &testo), kNoError);
  EXPECT_EQ(testo, "BuiltInMicrophoneDevice");
  ASSERT_EQ(LeggiStringa(46, A(sel::kName), &testo), kNoError);
  EXPECT_EQ(testo, "ZoomAudioDevice");
  // An empty UID and a missing name keep their properties present but make the reads fail. A
  // missing transport removes its property entirely.
  mac_.Stato().TrovaDispositivo(41)->uid.clear();
  mac_.Stato().TrovaDispositivo(41)->name.reset();
  EXPECT_TRUE(mac_.HasProperty(41, A(sel::kDeviceUID)));
  EXPECT_NE(LeggiStringa(41, A(sel::kDeviceUID), &testo), kNoError);
  EXPECT_NE(LeggiStringa(41, A(sel::kName), &testo), kNoError);
  mac_.Stato().TrovaDispositivo(42)->transport.reset();
  EXPECT_FALSE(mac_.HasProperty(42, A(sel::kTransportType)));
}

TEST_F(ProvaMacInMemoria, MuteWrites) {
  bool impostabile = false;
  // Settability is per mute element: 41's input mute can be set, 45's cannot.
  ASSERT_EQ(mac_.IsPropertySettable(41, A(sel::kMute, kScopeInput), &impostabile), kNoError);
  EXPECT_TRUE(impostabile);
  ASSERT_EQ(mac_.IsPropertySettable(45, A(sel::kMute, kScopeInput), &impostabile), kNoError);
  EXPECT_FALSE(impostabile);

  EXPECT_EQ(ScriviU32(41, A(sel::kMute, kScopeInput), 7), kNoError);  // any non-zero mutes
  EXPECT_TRUE(mac_.Stato().TrovaDispositivo(41)->mutiIngresso[0].muto);
  // Writing channel 2 of device 44 changes only that element and leaves channel 1 alone.
  EXPECT_EQ(ScriviU32(44, A(sel::kMute, kScopeInput, 2), 1), kNoError);
  EXPECT_FALSE(mac_.Stato().TrovaDispositivo(44)->mutiIngresso[1].muto);
  EXPECT_TRUE(mac_.Stato().TrovaDispositivo(44)->mutiIngresso[2].muto);

  EXPECT_EQ(ScriviU32(45, A(sel::kMute, kScopeInput), 1), kErrIllegalOperation);  // not settable
  // A missing element gives unknown property, an unknown object gives bad object, and an existing
  // but unsettable property gives illegal operation.
  EXPECT_EQ(ScriviU32(44, A(sel::kMute, kScopeInput, 0), 1), kErrUnknownProperty);
  EXPECT_EQ(ScriviU32(999, A(sel::kMute, kScopeInput), 1), kErrBadObject);
  EXPECT_EQ(ScriviU32(41, A(sel::kName), 1), kErrIllegalOperation);
  // Mute writes must be exactly 4 bytes, so 2 bytes are rejected.
  std::uint16_t piccolo = 0;
  EXPECT_EQ(mac_.SetPropertyData(41, A(sel::kMute, kScopeInput), 0, nullptr, 2, &piccolo),
            kErrBadPropertySize);

  // A driver that ignores mute commands answers success and keeps its state.
  mac_.Stato().TrovaDispositivo(46)->ignoraMuto = true;
  EXPECT_EQ(ScriviU32(46, A(sel::kMute, kScopeInput), 1), kNoError);
  std::uint32_t valore = 9;
  // The read shows 0 afterwards, which proves the write was accepted but not applied.
  ASSERT_EQ(U32(46, A(sel::kMute, kScopeInput), &valore), kNoError);
  EXPECT_EQ(valore, 0u);
}

TEST_F(ProvaMacInMemoria, DefaultOutputWriteNotifiesListeners) {
  std::vector<PropertyAddress> sentito;
  // Collects every address the simulator reports to this listener.
  auto listener = [&](std::uint32_t n, const PropertyAddress* a) {
    sentito.insert(sentito.end(), a, a + n);
  };
  ASSERT_EQ(mac_.AddPropertyListener(kSystemObject, A(sel::kDefaultOutputDevice), listener), kNoError);
  // Listeners can only be added to existing objects.
  EXPECT_EQ(mac_.AddPropertyListener(999, A(sel::kDefaultOutputDevice), listener), kErrBadObject);

  EXPECT_EQ(ScriviU32(kSystemObject, A(sel::kDefaultOutputDevice), 41),
            kErrBadDevice);  // input only
  EXPECT_EQ(ScriviU32(kSystemObject, A(sel::kDefaultOutputDevice), 999), kErrBadDevice);
  EXPECT_EQ(ScriviU32(kSystemObject, A(sel::kDefaultOutputDevice), 42), kNoError);  // unchanged
  // Rejected writes and writes of the current value notify nobody; only the change to 43 notifies,
  // and only once.
  EXPECT_TRUE(sentito.empty());
  EXPECT_EQ(ScriviU32(kSystemObject, A(sel::kDefaultOutputDevice), 43), kNoError);
  EXPECT_EQ(mac_.Stato().defaultOutput, 43u);
  ASSERT_EQ(sentito.size(), 1u);
  EXPECT_EQ(sentito[0].selector, sel::kDefaultOutputDevice);

  // Notices can also be fired by hand. One for kDevices does not reach a listener registered for
  // the default output address.
  mac_.ChiamaAscoltatori(kSystemObject, A(sel::kDefaultOutputDevice));
  EXPECT_EQ(sentito.size(), 2u);
  mac_.ChiamaAscoltatori(kSystemObject, A(sel::kDevices));  // nobody listens to that
  EXPECT_EQ(sentito.size(), 2u);
}

TEST_F(ProvaMacInMemoria, ProcessObjects) {
  // Process 70 is fully described. Process 71 has an empty bundle id and no running-input value,
  // so its bundle read fails and its running-input property is absent.
  mac_.Stato().processi = {{70, 4242, "us.zoom.xos", true, {44, 41}},
                            {71, 4243, "", std::nullopt, {}}};
  EXPECT_EQ(ListaId(kSystemObject, A(sel::kProcessObjectList)),
            (std::vector<AudioObjectID>{70, 71}));
  std::uint32_t inUso = 0;
  ASSERT_EQ(U32(70, A(sel::kProcessIsRunningInput), &inUso), kNoError);
  EXPECT_EQ(inUso, 1u);
  EXPECT_FALSE(mac_.HasProperty(71, A(sel::kProcessIsRunningInput)));
  // A process's input devices keep the order they were given in, without sorting.
  EXPECT_EQ(ListaId(70, A(sel::kProcessDevices, kScopeInput)),
            (std::vector<AudioObjectID>{44, 41}));
  std::string bundle;
  ASSERT_EQ(LeggiStringa(70, A(sel::kProcessBundleID), &bundle), kNoError);
  EXPECT_EQ(bundle, "us.zoom.xos");
  EXPECT_NE(LeggiStringa(71, A(sel::kProcessBundleID), &bundle), kNoError);
  std::int32_t pid = 0;
  std::uint32_t size = 4;
  // The pid is signed and read as 4 bytes.
  ASSERT_EQ(mac_.GetPropertyData(70, A(sel::kProcessPID), 0, nullptr, &size, &pid), kNoError);
  EXPECT_EQ(pid, 4242);
}

TEST_F(ProvaMacInMemoria, FaultsAndCallCounts) {
  // The fault is armed once and only for GetPropertyData on object 41 with the mute selector.
  // Calls on other objects or selectors pass and do not use it up.
  mac_.Fallisci("GetPropertyData", kErrIllegalOperation, 1, 41, sel::kMute);
  std::uint32_t valore = 0;
  EXPECT_EQ(U32(42, A(sel::kTransportType), &valore), kNoError);   // other object
  EXPECT_EQ(U32(41, A(sel::kTransportType), &valore), kNoError);   // other selector
  EXPECT_EQ(U32(41, A(sel::kMute, kScopeInput), &valore), kErrIllegalOperation);
  EXPECT_EQ(U32(41, A(sel::kMute, kScopeInput), &valore), kNoError);  // used up
  // Every call counts, failed ones included, which makes four GetPropertyData calls here.
  EXPECT_EQ(mac_.Chiamate("GetPropertyData"), 4);

  mac_.Fallisci("HasProperty", kErrIllegalOperation);  // for ever
  EXPECT_FALSE(mac_.HasProperty(41, A(sel::kName)));
  EXPECT_FALSE(mac_.HasProperty(41, A(sel::kName)));
  // A one-shot fault makes the first version query return empty and lets the next one succeed.
  mac_.Fallisci("GetSystemVersion", kErrIllegalOperation, 1);
  EXPECT_FALSE(mac_.GetSystemVersion());
  ASSERT_TRUE(mac_.GetSystemVersion());
  EXPECT_EQ(mac_.GetSystemVersion()->minor, 4);
  // The totals are 4 property reads, 2 HasProperty calls and 3 GetSystemVersion calls; arming
  // faults is not counted.
  EXPECT_EQ(mac_.ChiamateTotali(), 4 + 2 + 3);
  mac_.AzzeraChiamate();
  EXPECT_EQ(mac_.ChiamateTotali(), 0);
}

}  // namespace
}  // namespace simmac
