/*
 * Runs the device functions against MacInMemoria built from a StatoAudioMac value. Failures are
 * injected into single property reads or writes to check that listing only drops devices, that
 * reading the default falls back to 0 and that writing returns the system's status.
 */
#include "uscite.h"

#include <vector>

#include <gtest/gtest.h>

#include "prova_util.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_audio.h"

namespace instradino {
namespace {

using simmac::StatoAudioMac;
using simmac::MacInMemoria;

TEST(DispositiviUscita, OutputDevicesInTheSystemsOrder) {
  StatoAudioMac s = MacDiProva();
  // The system's order, not the id order.
  std::swap(s.dispositivi[0], s.dispositivi[2]);
  MacInMemoria mac(s);
  // After the swap the headphones come first, so the result follows the stored list order rather
  // than sorting by id.
  EXPECT_EQ(dispositiviUscita(mac),
            (std::vector<Uscita>{{80, "External Headphones"}, {73, "MacBook Air Speakers"}}));
}

TEST(DispositiviUscita, DeviceWithInputAndOutputStreamsCounts) {
  StatoAudioMac s;
  s.dispositivi = {Dispositivo(12, "USB Headset", 1, 2)};
  MacInMemoria mac(s);
  EXPECT_EQ(dispositiviUscita(mac), (std::vector<Uscita>{{12, "USB Headset"}}));
}

TEST(DispositiviUscita, NamesAreKeptByteForByte) {
  StatoAudioMac s;
  // An empty name is still a readable name, so device 6 stays in the list; only a missing name
  // drops a device.
  s.dispositivi = {Dispositivo(5, "Cuffie «Sony» WH-1000XM4 – İ", 0, 2),
               Dispositivo(6, "", 0, 2)};
  MacInMemoria mac(s);
  EXPECT_EQ(dispositiviUscita(mac),
            (std::vector<Uscita>{{5, "Cuffie «Sony» WH-1000XM4 – İ"}, {6, ""}}));
}

TEST(DispositiviUscita, UnreadableNameLeavesTheDeviceOut) {
  StatoAudioMac s = MacDiProva();
  s.dispositivi[0].name.reset();
  MacInMemoria mac(s);
  EXPECT_EQ(dispositiviUscita(mac), (std::vector<Uscita>{{80, "External Headphones"}}));
}

// Each fault hits one read; the list only gets shorter, never fails.
struct CasoGuasto {
  const char* perche;
  const char* operazione;
  // The object whose read fails; nullopt makes the fault hit that read on every object, as in the
  // "name of every device" case.
  std::optional<piattaforma::AudioObjectID> oggetto;
  std::uint32_t selettore;
  std::vector<Uscita> attese;
};

// Losing the device list empties the result, losing one device's streams or name drops just that
// device, and a failing default read leaves the list whole.
const CasoGuasto kGuasti[] = {
    {"device list size", "GetPropertyDataSize", piattaforma::kSystemObject, piattaforma::sel::kDevices, {}},
    {"device list read", "GetPropertyData", piattaforma::kSystemObject, piattaforma::sel::kDevices, {}},
    {"streams of the speakers", "GetPropertyDataSize", 73, piattaforma::sel::kStreams,
     {{80, "External Headphones"}}},
    {"name of the speakers", "GetPropertyData", 73, piattaforma::sel::kName,
     {{80, "External Headphones"}}},
    {"name of every device", "GetPropertyData", std::nullopt, piattaforma::sel::kName, {}},
    {"the default output is not needed for the list", "GetPropertyData", piattaforma::kSystemObject,
     piattaforma::sel::kDefaultOutputDevice,
     {{73, "MacBook Air Speakers"}, {80, "External Headphones"}}},
};

TEST(DispositiviUscita, FailingReadsOnlyShortenTheList) {
  for (const CasoGuasto& c : kGuasti) {
    SCOPED_TRACE(c.perche);
    // A fresh Mac for each case, so a fault set for one case never carries into the next.
    MacInMemoria mac(MacDiProva());
    mac.Fallisci(c.operazione, piattaforma::kErrUnknownProperty, -1, c.oggetto, c.selettore);
    EXPECT_EQ(dispositiviUscita(mac), c.attese);
  }
}

TEST(DispositiviUscita, MacWithoutDevices) {
  MacInMemoria mac{StatoAudioMac{}};
  EXPECT_TRUE(dispositiviUscita(mac).empty());
}

TEST(DefaultUscita, ReadsTheDefaultOrZero) {
  MacInMemoria mac(MacDiProva());
  EXPECT_EQ(defaultUscita(mac), 73u);
  mac.Fallisci("GetPropertyData", piattaforma::kErrIllegalOperation, -1, piattaforma::kSystemObject,
           piattaforma::sel::kDefaultOutputDevice);
  // Once the read fails, the missing value becomes 0 rather than an error.
  EXPECT_EQ(defaultUscita(mac), 0u);
}

TEST(ImpostaDefaultUscita, WritesTheDefaultOutput) {
  MacInMemoria mac(MacDiProva());
  EXPECT_EQ(ImpostaDefaultUscita(mac, 80), piattaforma::kNoError);
  EXPECT_EQ(mac.Stato().defaultOutput, 80u);
  // The default input keeps its earlier value; only the output address is written.
  EXPECT_EQ(mac.Stato().defaultInput, 41u);
}

TEST(ImpostaDefaultUscita, RefusedWriteGivesTheStatusAndChangesNothing) {
  MacInMemoria mac(MacDiProva());
  mac.Fallisci("SetPropertyData", -50, -1, piattaforma::kSystemObject, piattaforma::sel::kDefaultOutputDevice);
  EXPECT_EQ(ImpostaDefaultUscita(mac, 80), -50);
  // A refused write returns the status unchanged, and the default output keeps its previous value,
  // 73.
  EXPECT_EQ(mac.Stato().defaultOutput, 73u);
}

}  // namespace
}  // namespace instradino
