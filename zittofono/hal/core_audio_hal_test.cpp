/*
 * Checks the layer made by NuovoCoreAudioHal against an in-memory simulated Mac. Each test builds
 * a StatoAudioMac, usually the Portatile laptop, changes one device or process, hands it to
 * Costruisci, and then calls dispositivi(), leggi or imposta. Failures are injected with Fallisci,
 * naming a platform call, a failure count, an object and a selector. AzzeraChiamate and Chiamate
 * count the writes. Because the layer asks the system again on every call, a test can edit stato()
 * between two calls and the next call sees the change; the unplug and read-back cases depend on
 * this.
 */
#include "hal/core_audio_hal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simmac/mac_in_memoria.h"

namespace zittofono {
namespace {

using piattaforma::FourCC;
using simmac::StatoAudioMac;
using simmac::SimDispositivo;
using simmac::SimMuto;
using simmac::SimProcesso;
using Elementi = std::optional<std::vector<std::uint32_t>>;

// Object ids of the three Portatile devices. Tests use them to find and edit a device in the
// simulated state, before or after the layer is built.
constexpr piattaforma::AudioObjectID kIdMicInterno = 10;
constexpr piattaforma::AudioObjectID kIdMicUsb = 11;
constexpr piattaforma::AudioObjectID kIdCasse = 12;

// Builds a one-channel input device whose only mute is on element 0, with default SimMuto values.
// Callers change the channels or mutes afterwards. The built-in default transport is a known one,
// so the device counts as real even when it is idle and not the default.
SimDispositivo Microfono(piattaforma::AudioObjectID id, std::string uid, std::string nome,
                    std::uint32_t trasporto = piattaforma::transport::kBuiltIn) {
  SimDispositivo d;
  d.id = id;
  d.uid = std::move(uid);
  d.name = std::move(nome);
  d.transport = trasporto;
  d.canaliIngresso = 1;
  d.mutiIngresso[0] = SimMuto{};
  return d;
}

// The pid simply reuses the object id. `ingressi` are the devices the process captures from, and
// `attivo` is its answer to is-running-input.
SimProcesso Processo(piattaforma::AudioObjectID id, std::string bundle,
                    std::vector<piattaforma::AudioObjectID> ingressi, bool attivo = true) {
  SimProcesso p;
  p.id = id;
  p.pid = static_cast<std::int32_t>(id);
  p.bundleId = std::move(bundle);
  p.isRunningInput = attivo;
  p.dispositiviIngresso = std::move(ingressi);
  return p;
}

// A laptop: built-in microphone (default input), a USB microphone, speakers
// without input. Processes are objects 500 and up.
StatoAudioMac Portatile() {
  StatoAudioMac s;
  s.dispositivi.push_back(Microfono(kIdMicInterno, "BuiltInMicrophoneDevice", "Microfono MacBook Air"));
  s.dispositivi.push_back(Microfono(kIdMicUsb, "USB", "Mic USB", piattaforma::transport::kUSB));
  SimDispositivo casse;
  casse.id = kIdCasse;
  casse.uid = "BuiltInSpeakerDevice";
  casse.name = "Altoparlanti MacBook Air";
  casse.transport = piattaforma::transport::kBuiltIn;
  casse.canaliUscita = 2;
  s.dispositivi.push_back(casse);
  // The built-in mic is the default input, so in the listing test its predefinito is true and the
  // USB mic's is false.
  s.defaultInput = kIdMicInterno;
  s.defaultOutput = kIdCasse;
  // A process that is not capturing, so the process list is usable.
  s.processi.push_back(Processo(500, "com.apple.Music", {}, false));
  return s;
}

// A copy: the listing is a temporary.
std::optional<Dispositivo> Trova(const std::vector<Dispositivo>& lista, const std::string& uid) {
  // Returns the first match. An absent result is how tests check that a device was left out of the
  // listing.
  for (const Dispositivo& d : lista) {
    if (d.uid == uid) return d;
  }
  return std::nullopt;
}

// Costruisci replaces both the simulated Mac and the layer, so each loop iteration of a table test
// starts from a fresh state. hal_ is declared after mac_ and is therefore destroyed first, which
// keeps the header's rule that the Audio object outlives the layer.
class CoreAudioHalTest : public ::testing::Test {
 protected:
  void Costruisci(StatoAudioMac stato) {
    mac_ = std::make_unique<simmac::MacInMemoria>(std::move(stato));
    hal_ = NuovoCoreAudioHal(*mac_);
  }
  // The live state the layer reads on its next call; edits through it need no rebuild.
  StatoAudioMac& stato() { return mac_->Stato(); }

  std::unique_ptr<simmac::MacInMemoria> mac_;
  std::unique_ptr<Hal> hal_;
};

// The speakers have output channels only and are left out. The two microphones keep the system's
// order. The fields follow Dispositivo's order: uid, nome, vero, elementi {0}, muto false,
// predefinito, inAscolto, inAscoltoDaAltri.
TEST_F(CoreAudioHalTest, ListsInputDevicesOnlyInSystemOrder) {
  Costruisci(Portatile());
  const std::vector<Dispositivo> lista = hal_->dispositivi();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0], (Dispositivo{"BuiltInMicrophoneDevice", "Microfono MacBook Air", true,
                                   std::vector<std::uint32_t>{0}, false, true, false, false}));
  EXPECT_EQ(lista[1], (Dispositivo{"USB", "Mic USB", true, std::vector<std::uint32_t>{0}, false,
                                   false, false, false}));
}

// How the mute elements of a device are chosen: whole device, every channel,
// or nothing (never some channels only).
struct CasoElementi {
  const char* nome;
  // Input channel count given to the USB mic. 0 turns it into an output-only device, which must
  // vanish from the listing.
  std::uint32_t canali;
  // Mutes keyed by element. As the case names show, each SimMuto here is {muted, settable}.
  std::map<std::uint32_t, SimMuto> muti;
  Elementi attesi;
  // Expected combined state. It is true only when every listed element is muted and absent when
  // there are no elements.
  std::optional<bool> mutoAtteso;
};

// Example trace for "one channel muted, one not": channels 1 and 2 are both settable, so elementi
// is {1, 2}; channel 2 is not muted, so the combined muto is false. In the last case the USB mic
// has 0 channels and the layer drops it before any mute is considered.
TEST_F(CoreAudioHalTest, MuteElementsAreWholeDeviceOrEveryChannelOrNone) {
  const std::vector<CasoElementi> casi = {
      // Element 0 wins even when the channels have mutes of their own.
      {"element 0 settable, two channels", 2,
       {{0, {false, true}}, {1, {true, true}}, {2, {true, true}}},
       std::vector<std::uint32_t>{0}, false},
      {"channels 1 and 2 settable", 2, {{1, {true, true}}, {2, {true, true}}},
       std::vector<std::uint32_t>{1, 2}, true},
      {"one channel muted, one not", 2, {{1, {true, true}}, {2, {false, true}}},
       std::vector<std::uint32_t>{1, 2}, false},
      // Muting channel 1 only would leave the device half muted.
      {"channel 2 not settable", 2, {{1, {false, true}}, {2, {false, false}}}, std::nullopt,
       std::nullopt},
      {"channel 2 without a mute", 2, {{1, {false, true}}}, std::nullopt, std::nullopt},
      {"element 0 present but not settable, channels settable", 1,
       {{0, {false, false}}, {1, {false, true}}}, std::vector<std::uint32_t>{1}, false},
      {"no channels and no element 0", 0, {{1, {false, true}}}, std::nullopt, std::nullopt},
  };
  for (const CasoElementi& caso : casi) {
    SCOPED_TRACE(caso.nome);
    StatoAudioMac s = Portatile();
    SimDispositivo& usb = *s.TrovaDispositivo(kIdMicUsb);
    usb.canaliIngresso = caso.canali;
    usb.mutiIngresso = caso.muti;
    if (caso.canali == 0) usb.canaliUscita = 2;  // stays a device, has no input
    Costruisci(std::move(s));
    const std::vector<Dispositivo> lista = hal_->dispositivi();
    if (caso.canali == 0) {
      // Without input streams it is no input device at all.
      EXPECT_FALSE(Trova(lista, "USB").has_value());
      continue;
    }
    const std::optional<Dispositivo> d = Trova(lista, "USB");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->elementi, caso.attesi);
    EXPECT_EQ(d->muto, caso.mutoAtteso);
  }
}

// The device is still real even though it cannot be muted: being real depends on the transport and
// on use, not on having a mute.
TEST_F(CoreAudioHalTest, InputDeviceWithoutAnyMuteHasNoElementsAndUnknownState) {
  StatoAudioMac s = Portatile();
  s.TrovaDispositivo(kIdMicUsb)->mutiIngresso.clear();
  Costruisci(std::move(s));
  const std::optional<Dispositivo> d = Trova(hal_->dispositivi(), "USB");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->elementi, std::nullopt);
  EXPECT_EQ(d->muto, std::nullopt);
  EXPECT_TRUE(d->vero);
}

TEST_F(CoreAudioHalTest, TransportDecidesWhetherADeviceIsReal) {
  struct Caso {
    const char* nome;
    std::optional<std::uint32_t> trasporto;
    bool predefinito;
    bool vero;
  };
  // Trace of the two unknown-transport rows: absent transport, idle gives not real; absent but
  // default input gives real. A transport of 0 is treated as unknown, so "transport 0, idle" is
  // not real either.
  const std::vector<Caso> casi = {
      {"virtual, default", piattaforma::transport::kVirtual, true, false},
      {"aggregate", piattaforma::transport::kAggregate, false, false},
      {"automatic aggregate", piattaforma::transport::kAutoAggregate, false, false},
      {"USB idle", piattaforma::transport::kUSB, false, true},
      {"unknown transport, idle", std::nullopt, false, false},
      {"unknown transport, default", std::nullopt, true, true},
      {"transport 0, idle", 0u, false, false},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    StatoAudioMac s = Portatile();
    // An absent transport stands for a transport the system does not report.
    s.TrovaDispositivo(kIdMicUsb)->transport = caso.trasporto;
    if (caso.predefinito) s.defaultInput = kIdMicUsb;
    Costruisci(std::move(s));
    const std::optional<Dispositivo> d = Trova(hal_->dispositivi(), "USB");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->vero, caso.vero);
    EXPECT_EQ(d->predefinito, caso.predefinito);
  }
}

// The built-in mic's UID is made unreadable, which drops that device entirely. The USB mic keeps
// its UID but loses its name, so its nome falls back to "USB".
TEST_F(CoreAudioHalTest, UnreadableUidLeavesTheDeviceOutAndMissingNameFallsBackToUid) {
  StatoAudioMac s = Portatile();
  s.TrovaDispositivo(kIdMicInterno)->uid = "";
  s.TrovaDispositivo(kIdMicUsb)->name = std::nullopt;
  Costruisci(std::move(s));
  const std::vector<Dispositivo> lista = hal_->dispositivi();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].uid, "USB");
  EXPECT_EQ(lista[0].nome, "USB");
}

// The default input is aggregate 20, whose only active sub-device is the USB mic. The USB mic
// therefore becomes predefinito and the built-in mic does not. The aggregate itself is default but
// never real, because its transport is aggregate.
TEST_F(CoreAudioHalTest, DefaultAggregateMakesItsActiveSubDevicesDefault) {
  StatoAudioMac s = Portatile();
  SimDispositivo aggregato = Microfono(20, "AGGREGATO", "Aggregato", piattaforma::transport::kAggregate);
  aggregato.canaliIngresso = 2;
  aggregato.mutiIngresso.clear();
  aggregato.activeSubDevices = {kIdMicUsb};
  s.dispositivi.push_back(aggregato);
  s.defaultInput = 20;
  Costruisci(std::move(s));
  const std::vector<Dispositivo> lista = hal_->dispositivi();
  EXPECT_FALSE(Trova(lista, "BuiltInMicrophoneDevice")->predefinito);
  EXPECT_TRUE(Trova(lista, "USB")->predefinito);
  const std::optional<Dispositivo> agg = Trova(lista, "AGGREGATO");
  ASSERT_TRUE(agg.has_value());
  EXPECT_TRUE(agg->predefinito);
  EXPECT_FALSE(agg->vero);
}

// Who listens: every capturing process counts for inAscolto, every one but
// the host app for inAscoltoDaAltri, through an aggregate too.
struct CasoAscolto {
  const char* nome;
  // The captureless lambdas in the table convert to this plain function pointer. Each one edits a
  // fresh Portatile.
  void (*prepara)(StatoAudioMac&);
  struct Atteso {
    const char* uid;
    bool inAscolto;
    bool daAltri;
  };
  std::vector<Atteso> attesi;
};

TEST_F(CoreAudioHalTest, ListeningCountsEveryCapturerAndOthersApartFromTheHostApp) {
  const std::vector<CasoAscolto> casi = {
      {"host app capturing counts as in use but not by others",
       [](StatoAudioMac& s) {
         // This bundle id begins with the host app's bundle id, and the test expects it to count
         // as the host app: in use, but not by others.
         s.processi.push_back(Processo(501, "com.zimbrano.devur.helper", {kIdMicInterno}));
         s.processi.push_back(Processo(502, "us.zoom.xos", {kIdMicUsb}));
       },
       {{"BuiltInMicrophoneDevice", true, false}, {"USB", true, true}}},
      {"an unreadable bundle id counts as another app",
       [](StatoAudioMac& s) { s.processi.push_back(Processo(501, "", {kIdMicInterno})); },
       {{"BuiltInMicrophoneDevice", true, true}}},
      {"listening through an aggregate reaches its sub-devices",
       [](StatoAudioMac& s) {
         SimDispositivo aggregato =
             Microfono(20, "AGGREGATO", "Aggregato", piattaforma::transport::kAggregate);
         aggregato.activeSubDevices = {kIdMicInterno};
         s.dispositivi.push_back(aggregato);
         // The process captures only from aggregate 20. The listing is expected to credit the
         // aggregate's active sub-device, the built-in mic, as listened to by another app.
         s.processi.push_back(Processo(501, "us.zoom.xos", {20}));
       },
       {{"BuiltInMicrophoneDevice", true, true}}},
  };
  for (const CasoAscolto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    StatoAudioMac s = Portatile();
    caso.prepara(s);
    Costruisci(std::move(s));
    const std::vector<Dispositivo> lista = hal_->dispositivi();
    for (const CasoAscolto::Atteso& atteso : caso.attesi) {
      SCOPED_TRACE(atteso.uid);
      const std::optional<Dispositivo> d = Trova(lista, atteso.uid);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->inAscolto, atteso.inAscolto);
      EXPECT_EQ(d->inAscoltoDaAltri, atteso.daAltri);
    }
  }
}

// When the per-process information is unusable, the device-wide running flag
// stands for both listening fields; otherwise it is not looked at.
TEST_F(CoreAudioHalTest, FallsBackToDeviceRunningFlagOnlyWhenProcessesSayNothing) {
  struct Caso {
    const char* nome;
    void (*prepara)(StatoAudioMac&);
    // Whether the fallback applies. When it does, both listening fields copy the USB mic's running
    // flag, which is set to true below.
    bool ripiego;
  };
  const std::vector<Caso> casi = {
      {"no process answers is-running-input",
       [](StatoAudioMac& s) { s.processi[0].isRunningInput = std::nullopt; }, true},
      {"empty process list", [](StatoAudioMac& s) { s.processi.clear(); }, true},
      {"system without process objects",
       [](StatoAudioMac& s) { s.haOggettiProcesso = false; }, true},
      {"system older than 14.0",
       [](StatoAudioMac& s) { s.versione = piattaforma::SystemVersion{13, 6, 0}; }, true},
      {"not a Mac (no version)", [](StatoAudioMac& s) { s.versione = std::nullopt; }, true},
      {"one process answers (not capturing)", [](StatoAudioMac&) {}, false},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    StatoAudioMac s = Portatile();
    // Only the USB mic runs, so the built-in mic stays not listened to in every row, with or
    // without the fallback.
    s.TrovaDispositivo(kIdMicUsb)->runningSomewhere = true;
    caso.prepara(s);
    Costruisci(std::move(s));
    const std::vector<Dispositivo> lista = hal_->dispositivi();
    const std::optional<Dispositivo> usb = Trova(lista, "USB");
    // Without the fallback, the only process is not capturing, so both fields are false even
    // though the device's running flag is true.
    EXPECT_EQ(usb->inAscolto, caso.ripiego);
    EXPECT_EQ(usb->inAscoltoDaAltri, caso.ripiego);
    EXPECT_FALSE(Trova(lista, "BuiltInMicrophoneDevice")->inAscolto);
  }
}

// The failure here has count -1 and no object id, so the is-running-input read fails for every
// process. No process answers, the fallback applies, and the USB mic's running flag makes it
// listened to.
TEST_F(CoreAudioHalTest, FailingIsRunningInputReadsCountAsNoAnswer) {
  StatoAudioMac s = Portatile();
  s.TrovaDispositivo(kIdMicUsb)->runningSomewhere = true;
  Costruisci(std::move(s));
  mac_->Fallisci("GetPropertyData", piattaforma::kErrIllegalOperation, -1, std::nullopt,
             piattaforma::sel::kProcessIsRunningInput);
  EXPECT_TRUE(Trova(hal_->dispositivi(), "USB")->inAscolto);
}

// Trace: channels 1 and 2 muted gives true; unmuting channel 2 gives false. An empty element list
// gives true, since no element is unmuted. Element 3 has no mute and an unknown UID matches no
// device, so both give absent.
TEST_F(CoreAudioHalTest, MuteReadBackCombinesEveryElement) {
  StatoAudioMac s = Portatile();
  SimDispositivo& usb = *s.TrovaDispositivo(kIdMicUsb);
  usb.canaliIngresso = 2;
  usb.mutiIngresso = {{1, {true, true}}, {2, {true, true}}};
  Costruisci(std::move(s));
  EXPECT_EQ(hal_->leggi("USB", {1, 2}), true);
  stato().TrovaDispositivo(kIdMicUsb)->mutiIngresso[2].muto = false;
  EXPECT_EQ(hal_->leggi("USB", {1, 2}), false);
  EXPECT_EQ(hal_->leggi("USB", {}), true);
  // An element without a mute cannot be read.
  EXPECT_EQ(hal_->leggi("USB", {1, 3}), std::nullopt);
  EXPECT_EQ(hal_->leggi("ASSENTE", {0}), std::nullopt);
}

// The mute layout comes from the settable query, which still succeeds, so elementi stays {0}. Only
// the state read fails, which leaves muto absent and never muted.
TEST_F(CoreAudioHalTest, FailingMuteReadGivesUnknownState) {
  Costruisci(Portatile());
  mac_->Fallisci("GetPropertyData", piattaforma::kErrIllegalOperation, -1, kIdMicUsb, piattaforma::sel::kMute);
  EXPECT_EQ(hal_->leggi("USB", {0}), std::nullopt);
  const std::optional<Dispositivo> usb = Trova(hal_->dispositivi(), "USB");
  ASSERT_TRUE(usb.has_value());
  EXPECT_EQ(usb->elementi, (Elementi{std::vector<std::uint32_t>{0}}));
  EXPECT_EQ(usb->muto, std::nullopt);
}

// Each failing read degrades only what depends on it.
TEST_F(CoreAudioHalTest, FailingPropertyReadsDegradeToAbsentValues) {
  struct Caso {
    const char* nome;
    std::string operazione;
    std::optional<piattaforma::AudioObjectID> oggetto;
    std::uint32_t selettore;
    // Expected listing size. A failing device list gives 0. A failing stream size or UID for the
    // USB mic drops only that device, giving 1. The other failures keep both microphones, giving
    // 2.
    std::size_t dispositivi;
    // The degraded field, where one remains to look at.
    std::function<void(const std::vector<Dispositivo>&)> controlla = nullptr;
  };
  const std::vector<Caso> casi = {
      {"device list size", "GetPropertyDataSize", piattaforma::kSystemObject,
       piattaforma::sel::kDevices, 0},
      {"device list data", "GetPropertyData", piattaforma::kSystemObject, piattaforma::sel::kDevices, 0},
      {"input streams of the USB mic", "GetPropertyDataSize", kIdMicUsb, piattaforma::sel::kStreams, 1},
      {"UID of the USB mic", "GetPropertyData", kIdMicUsb, piattaforma::sel::kDeviceUID, 1},
      {"default input", "GetPropertyData", piattaforma::kSystemObject,
       piattaforma::sel::kDefaultInputDevice, 2,
       [](const std::vector<Dispositivo>& lista) {
         EXPECT_FALSE(Trova(lista, "BuiltInMicrophoneDevice")->predefinito);
       }},
      {"transport", "GetPropertyData", kIdMicUsb, piattaforma::sel::kTransportType, 2,
       [](const std::vector<Dispositivo>& lista) {
         EXPECT_FALSE(Trova(lista, "USB")->vero);  // unknown transport, idle
       }},
      {"process list", "GetPropertyDataSize", piattaforma::kSystemObject,
       piattaforma::sel::kProcessObjectList, 2},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Costruisci(Portatile());
    mac_->Fallisci(caso.operazione, piattaforma::kErrIllegalOperation, -1, caso.oggetto, caso.selettore);
    const std::vector<Dispositivo> lista = hal_->dispositivi();
    EXPECT_EQ(lista.size(), caso.dispositivi);
    if (caso.controlla) caso.controlla(lista);
  }
}

// A device whose mute elements cannot be established has none: it is never
// muted by halves.
TEST_F(CoreAudioHalTest, FailingReadsOfTheMuteLayoutLeaveTheDeviceUnmutable) {
  struct Caso {
    const char* nome;
    bool perCanale;  // the USB mic has two channels with a mute each, no element 0
    std::string operazione;
    std::optional<std::uint32_t> selettore;
  };
  const std::vector<Caso> casi = {
      {"stream configuration of a channel device", true, "GetPropertyData",
       piattaforma::sel::kStreamConfiguration},
      {"settable query", false, "IsPropertySettable", std::nullopt},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    StatoAudioMac s = Portatile();
    if (caso.perCanale) {
      SimDispositivo& usb = *s.TrovaDispositivo(kIdMicUsb);
      usb.canaliIngresso = 2;
      usb.mutiIngresso = {{1, {false, true}}, {2, {false, true}}};
    }
    Costruisci(std::move(s));
    mac_->Fallisci(caso.operazione, piattaforma::kErrIllegalOperation, -1, kIdMicUsb, caso.selettore);
    const std::optional<Dispositivo> d = Trova(hal_->dispositivi(), "USB");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->elementi, std::nullopt);
  }
}

// First call: both channel writes succeed, so the result is true after exactly two writes. Second
// call: Fallisci with count 1 fails only the first write, so channel 1 stays muted, channel 2 is
// unmuted, and the result is false.
TEST_F(CoreAudioHalTest, ImpostaWritesEveryElementAndReportsFailures) {
  StatoAudioMac s = Portatile();
  SimDispositivo& usb = *s.TrovaDispositivo(kIdMicUsb);
  usb.canaliIngresso = 2;
  usb.mutiIngresso = {{1, {false, true}}, {2, {false, true}}};
  Costruisci(std::move(s));

  mac_->AzzeraChiamate();
  EXPECT_TRUE(hal_->imposta("USB", {1, 2}, true));
  EXPECT_EQ(mac_->Chiamate("SetPropertyData"), 2);
  EXPECT_TRUE(stato().TrovaDispositivo(kIdMicUsb)->mutiIngresso[1].muto);
  EXPECT_TRUE(stato().TrovaDispositivo(kIdMicUsb)->mutiIngresso[2].muto);

  // The first write fails once: the second is still made, the result is false.
  mac_->Fallisci("SetPropertyData", piattaforma::kErrIllegalOperation, 1, kIdMicUsb);
  mac_->AzzeraChiamate();
  EXPECT_FALSE(hal_->imposta("USB", {1, 2}, false));
  EXPECT_EQ(mac_->Chiamate("SetPropertyData"), 2);
  EXPECT_TRUE(stato().TrovaDispositivo(kIdMicUsb)->mutiIngresso[1].muto);
  EXPECT_FALSE(stato().TrovaDispositivo(kIdMicUsb)->mutiIngresso[2].muto);
}

// An unknown UID gives false and an empty element list gives true, and neither call makes a write.
TEST_F(CoreAudioHalTest, ImpostaOnAbsentDeviceOrEmptyListWritesNothing) {
  Costruisci(Portatile());
  mac_->AzzeraChiamate();
  EXPECT_FALSE(hal_->imposta("SCOLLEGATO", {0}, true));
  EXPECT_TRUE(hal_->imposta("USB", {}, true));
  EXPECT_EQ(mac_->Chiamate("SetPropertyData"), 0);
}

// imposta reports true because the write call itself succeeded. Only the read that follows shows
// that the driver left the mute off.
TEST_F(CoreAudioHalTest, DriverThatIgnoresTheMuteIsCaughtByTheReadBack) {
  StatoAudioMac s = Portatile();
  s.TrovaDispositivo(kIdMicUsb)->ignoraMuto = true;
  Costruisci(std::move(s));
  EXPECT_TRUE(hal_->imposta("USB", {0}, true));
  EXPECT_EQ(hal_->leggi("USB", {0}), false);
}

// The device is looked up by UID on each call. While it is absent, leggi gives absent and imposta
// gives false. Once it is back under id 77, both find it again, and the write lands on the new
// object.
TEST_F(CoreAudioHalTest, DeviceIsFoundByUidAfterItComesBackWithANewId) {
  Costruisci(Portatile());
  ASSERT_TRUE(hal_->imposta("USB", {0}, true));
  // Unplugged, then plugged back: the system hands out a new object id.
  SimDispositivo usb = *stato().TrovaDispositivo(kIdMicUsb);
  std::erase_if(stato().dispositivi, [](const SimDispositivo& d) { return d.id == kIdMicUsb; });
  EXPECT_EQ(hal_->leggi("USB", {0}), std::nullopt);
  EXPECT_FALSE(hal_->imposta("USB", {0}, false));
  usb.id = 77;
  stato().dispositivi.push_back(usb);
  EXPECT_EQ(hal_->leggi("USB", {0}), true);
  EXPECT_TRUE(hal_->imposta("USB", {0}, false));
  EXPECT_FALSE(stato().TrovaDispositivo(77)->mutiIngresso[0].muto);
}

}  // namespace
}  // namespace zittofono
