// What real Macs do that the in-memory Mac stages on request: aggregates on
// their clock device's rate, taps that report another rate, a denied
// recording permission, stretches of zeros, and aggregates that list their
// sub-devices' input streams before their tap's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>

#include "comune/prove/cartella_temporanea.h"
#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

constexpr AudioObjectID kAltoparlanti = 42;
constexpr AudioObjectID kAirPods = 45;  // an output device with a microphone

// Everything an IO proc received, cycle after cycle.
struct Ricevuto {
  int chiamate = 0;
  std::vector<float> tap;                   // the last buffer's samples, every cycle
  std::vector<std::uint32_t> disposizione;  // channels per buffer of the last cycle
  std::vector<bool> nulli;                  // which buffers had no data, last cycle
  std::vector<std::vector<float>> cicli;    // the last buffer of each cycle
};

OSStatus Registra(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* ingresso,
                  const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void* cliente) {
  auto* r = static_cast<Ricevuto*>(cliente);
  ++r->chiamate;
  r->disposizione.clear();
  r->nulli.clear();
  if (!ingresso || ingresso->mNumberBuffers == 0) return kNoError;
  for (std::uint32_t b = 0; b < ingresso->mNumberBuffers; ++b) {
    r->disposizione.push_back(ingresso->mBuffers[b].mNumberChannels);
    r->nulli.push_back(ingresso->mBuffers[b].mData == nullptr);
  }
  const AudioBuffer& ultimo = ingresso->mBuffers[ingresso->mNumberBuffers - 1];
  const auto* p = static_cast<const float*>(ultimo.mData);
  std::vector<float> ciclo(p, p + (p ? ultimo.mDataByteSize / 4 : 0));
  r->tap.insert(r->tap.end(), ciclo.begin(), ciclo.end());
  r->cicli.push_back(std::move(ciclo));
  return kNoError;
}

template <typename T>
T Leggi(MacInMemoria& mac, AudioObjectID oggetto, PropertyAddress a) {
  T valore{};
  std::uint32_t size = sizeof valore;
  EXPECT_EQ(mac.GetPropertyData(oggetto, a, 0, nullptr, &size, &valore), kNoError);
  return valore;
}

bool TuttiZero(const std::vector<float>& campioni) {
  for (float v : campioni) {
    if (v != 0.0f) return false;
  }
  return true;
}

// A capture built as captorio builds it: a stereo global tap and a private
// aggregate on the default output, with a started IO proc.
class MacReale : public ::testing::Test {
 protected:
  MacReale() { Ricomincia(); }
  // A fresh Mac, for cases that need one each.
  void Ricomincia() {
    mac_ = std::make_unique<MacInMemoria>(*Scenario("completo"));
    ricevuto_ = {};
  }
  MacInMemoria& mac() { return *mac_; }

  void Costruisci(AudioObjectID uscita = kAltoparlanti) {
    TapDescription d;
    d.name = "ZimbranoCATap";
    d.uuid = "TAP-UUID";
    d.isPrivate = true;
    ASSERT_EQ(mac().CreateProcessTap(d, &tap_), kNoError);
    const std::string uid = mac().Stato().TrovaDispositivo(uscita)->uid;
    nlohmann::json descrizione = {{"name", "ZimbranoCATap-Aggregate"}, {"uid", "AGG"},
                                  {"master", uid}, {"private", true},
                                  {"subdevices", {{{"uid", uid}}}},
                                  {"taps", {{{"uid", "TAP-UUID"}, {"drift", true}}}}};
    ASSERT_EQ(mac().CreateAggregateDevice(descrizione, &aggregato_), kNoError);
    ASSERT_EQ(mac().CreateIOProcID(aggregato_, Registra, &ricevuto_, &proc_), kNoError);
  }
  void Avvia() { ASSERT_EQ(mac().DeviceStart(aggregato_, proc_), kNoError); }

  // Listens to one address; counts what it hears.
  std::shared_ptr<int> Ascolta(AudioObjectID oggetto, PropertyAddress a) {
    auto sentito = std::make_shared<int>(0);
    EXPECT_EQ(mac().AddPropertyListener(
                  oggetto, a, [sentito](std::uint32_t, const PropertyAddress*) { ++*sentito; }),
              kNoError);
    return sentito;
  }

  std::unique_ptr<MacInMemoria> mac_;
  AudioObjectID tap_ = 0, aggregato_ = 0;
  AudioDeviceIOProcID proc_ = 0;
  Ricevuto ricevuto_;
};

// The sine as a device at `frequenza` would synthesise it (amplitude 0.5).
float Sinusoide(double hz, double frequenza, std::uint64_t frame) {
  double t = static_cast<double>(frame) / frequenza;
  return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * std::fmod(hz * t, 1.0)));
}

TEST_F(MacReale, AggregateRunsAtItsClockDevicesRateWhileTheTapKeepsReporting48k) {
  struct Caso {
    bool orologio;
    double altoparlanti;
    double frequenzaAggregato;  // what the aggregate's nominal rate reads
    double sintesi;             // the rate the sine is made at
  } casi[] = {
      {false, 44100, 44100, 48000},  // as before: the tap's rate makes the signal
      {true, 44100, 44100, 44100},
      {true, 96000, 96000, 96000},
      {true, 24000, 24000, 24000},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.altoparlanti);
    Ricomincia();
    mac().Stato().TrovaDispositivo(kAltoparlanti)->nominalSampleRate = c.altoparlanti;
    mac().Stato().riproduzione = {SimRiproduzione::Tipo::kSinusoide, 441, 0.5, ""};
    mac().OrologioAggregato(c.orologio);
    Costruisci();
    Avvia();
    EXPECT_EQ(Leggi<AudioStreamBasicDescription>(mac(), tap_, {sel::kTapFormat}).mSampleRate, 48000);
    EXPECT_EQ(Leggi<double>(mac(), aggregato_, {sel::kNominalSampleRate}), c.frequenzaAggregato);
    mac().EseguiCicliPer(1.0);
    // A second of the clock device's frames, stereo.
    ASSERT_EQ(ricevuto_.tap.size(), static_cast<std::size_t>(2 * c.altoparlanti));
    for (std::uint64_t f : {std::uint64_t{1}, std::uint64_t{37}, std::uint64_t{1000}}) {
      EXPECT_EQ(ricevuto_.tap[2 * f], Sinusoide(441, c.sintesi, f)) << f;
    }
  }
}

// A mono 32-bit float WAV file whose frame i holds i / 1024.
void ScriviRampa(const std::string& percorso, std::uint32_t frequenza, std::uint32_t frames) {
  auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream o(percorso, std::ios::binary);
  o.write("RIFF", 4);
  u32(o, 36 + frames * 4);
  o.write("WAVEfmt ", 8);
  u32(o, 16);
  u16(o, 3);  // float
  u16(o, 1);
  u32(o, frequenza);
  u32(o, frequenza * 4);
  u16(o, 4);
  u16(o, 32);
  o.write("data", 4);
  u32(o, frames * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    float v = static_cast<float>(i) / 1024;
    o.write(reinterpret_cast<const char*>(&v), 4);
  }
}

TEST_F(MacReale, WavFileKeepsItsSpeedOnAnAggregateClockedAtAnotherRate) {
  comune::prove::CartellaTemporanea cartella("wav");
  ASSERT_TRUE(cartella.Valida());
  const std::string wav = (cartella / "rampa.wav").string();
  ScriviRampa(wav, 48000, 4096);
  struct Caso {
    bool orologio;
    double altoparlanti;
    float frame100;  // what frame 100 of the capture holds
  } casi[] = {
      {false, 24000, 100.0f / 1024},  // as before: the file's frames one for one
      {true, 24000, 200.0f / 1024},   // half the rate: every other frame of the file
      {true, 96000, 50.0f / 1024},    // twice the rate: half-way frames interpolated
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.altoparlanti);
    Ricomincia();
    mac().Stato().TrovaDispositivo(kAltoparlanti)->nominalSampleRate = c.altoparlanti;
    mac().Stato().riproduzione = {SimRiproduzione::Tipo::kWav, 440, 0.5, wav};
    mac().OrologioAggregato(c.orologio);
    Costruisci();
    Avvia();
    mac().EseguiCicloIO(256);
    ASSERT_EQ(ricevuto_.tap.size(), 512u);
    EXPECT_EQ(ricevuto_.tap[200], c.frame100);
    EXPECT_EQ(ricevuto_.tap[201], c.frame100);  // the mono file on both channels
  }
  EXPECT_EQ(ricevuto_.tap[2 * 101], 50.5f / 1024);
}

TEST_F(MacReale, RateChangedInPlaceIsHeardOnTheDeviceAndItsAggregateAndTheCycleFollows) {
  mac().OrologioAggregato(true);
  Costruisci();
  Avvia();
  auto uscita = Ascolta(kSystemObject, {sel::kDefaultOutputDevice});
  auto dispositivo = Ascolta(kAltoparlanti, {sel::kNominalSampleRate});
  auto aggregato = Ascolta(aggregato_, {sel::kNominalSampleRate});
  auto formato = Ascolta(tap_, {sel::kTapFormat});
  mac().EseguiCicliPer(0.5);
  EXPECT_EQ(ricevuto_.tap.size(), 2u * 24000);

  mac().CambiaFrequenza(kAltoparlanti, 44100);
  EXPECT_EQ(*dispositivo, 1);
  EXPECT_EQ(*aggregato, 1);
  EXPECT_EQ(*uscita, 0);   // the same device: no default-output event
  EXPECT_EQ(*formato, 0);  // the tap keeps its rate
  EXPECT_EQ(Leggi<double>(mac(), aggregato_, {sel::kNominalSampleRate}), 44100);
  EXPECT_EQ(Leggi<AudioStreamBasicDescription>(mac(), tap_, {sel::kTapFormat}).mSampleRate, 48000);
  ricevuto_.tap.clear();
  mac().EseguiCicliPer(0.5);
  EXPECT_EQ(ricevuto_.tap.size(), 2u * 22050);

  // Off, the aggregate keeps the rate it was built with, as before.
  mac().OrologioAggregato(false);
  EXPECT_EQ(*aggregato, 2);  // switching the clock off changed what it reads
  EXPECT_EQ(Leggi<double>(mac(), aggregato_, {sel::kNominalSampleRate}), 48000);
  mac().CambiaFrequenza(kAltoparlanti, 96000);
  EXPECT_EQ(*dispositivo, 2);
  EXPECT_EQ(*aggregato, 2);
}

TEST_F(MacReale, TapThatFollowsTheDeviceReportsItsRateAndIsHeardChanging) {
  mac().Stato().TrovaDispositivo(kAltoparlanti)->nominalSampleRate = 44100;
  mac().TapSegueDispositivo(true);
  Costruisci();
  auto formato = Ascolta(tap_, {sel::kTapFormat});
  EXPECT_EQ(Leggi<AudioStreamBasicDescription>(mac(), tap_, {sel::kTapFormat}).mSampleRate, 44100);
  mac().CambiaFrequenza(kAltoparlanti, 96000);
  EXPECT_EQ(*formato, 1);
  EXPECT_EQ(Leggi<AudioStreamBasicDescription>(mac(), tap_, {sel::kTapFormat}).mSampleRate, 96000);
  // Only the rate follows the device; the layout stays the tap's.
  EXPECT_EQ(Leggi<AudioStreamBasicDescription>(mac(), tap_, {sel::kTapFormat}).mChannelsPerFrame, 2u);
}

TEST_F(MacReale, DeniedPermissionSucceedsEverywhereAndDeliversExactZeros) {
  mac().Stato().riproduzione = {SimRiproduzione::Tipo::kSinusoide, 440, 0.5, ""};
  mac().PermessoAudio(false);
  Costruisci();
  Avvia();
  EXPECT_EQ(mac().Chiamate("CreateProcessTap"), 1);
  mac().EseguiCicloIO(512);
  mac().EseguiCicloIO(512);
  ASSERT_EQ(ricevuto_.tap.size(), 2048u);
  EXPECT_TRUE(TuttiZero(ricevuto_.tap));
  mac().PermessoAudio(true);
  mac().EseguiCicloIO(512);
  EXPECT_FALSE(TuttiZero(ricevuto_.cicli.back()));
}

TEST_F(MacReale, ZerosFaultSilencesTheTapForItsStretchOnly) {
  mac().Stato().riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  // From 0.5 s to 1 s of IO time; cycles of 0.1 s at 48 kHz.
  mac().Zeri(SimZeri{500'000'000, 1'000'000'000});
  Costruisci();
  Avvia();
  for (int i = 0; i < 12; ++i) mac().EseguiCicloIO(4800);
  ASSERT_EQ(ricevuto_.cicli.size(), 12u);
  for (std::size_t i = 0; i < ricevuto_.cicli.size(); ++i) {
    EXPECT_EQ(TuttiZero(ricevuto_.cicli[i]), i >= 5 && i < 10) << "cycle " << i;
  }
  // The counting signal runs on underneath: frame 10 * 4800 comes after.
  std::uint64_t frame = 0;
  std::uint32_t canale = 0;
  ASSERT_TRUE(DecodificaCampioneConteggio(ricevuto_.cicli[10][0], &frame, &canale));
  EXPECT_EQ(frame, 48000u);
  mac().Zeri(std::nullopt);
  EXPECT_FALSE(mac().Stato().zeri);
}

std::vector<std::uint8_t> UsoLetto(MacInMemoria& mac, AudioObjectID device, AudioDeviceIOProcID proc,
                                  OSStatus* status) {
  std::vector<std::uint64_t> memory(4, 0);
  auto* uso = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(memory.data());
  uso->mIOProc = proc;
  std::uint32_t size = sizeof(std::uint64_t) * 4;
  *status = mac.GetPropertyData(device, {sel::kIOProcStreamUsage, kScopeInput}, 0, nullptr, &size, uso);
  std::vector<std::uint8_t> flags;
  for (std::uint32_t i = 0; *status == kNoError && i < uso->mNumberStreams; ++i) {
    flags.push_back(static_cast<std::uint8_t>(uso->mStreamIsOn[i]));
  }
  return flags;
}

OSStatus ScriviUso(MacInMemoria& mac, AudioObjectID device, AudioDeviceIOProcID proc,
                   const std::vector<std::uint32_t>& flags) {
  std::vector<std::uint64_t> memory(4, 0);
  auto* uso = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(memory.data());
  uso->mIOProc = proc;
  uso->mNumberStreams = static_cast<std::uint32_t>(flags.size());
  for (std::size_t i = 0; i < flags.size(); ++i) uso->mStreamIsOn[i] = flags[i];
  auto size = static_cast<std::uint32_t>(IOProcStreamUsageBytes(uso->mNumberStreams));
  return mac.SetPropertyData(device, {sel::kIOProcStreamUsage, kScopeInput}, 0, nullptr, size, uso);
}

TEST_F(MacReale, RealAggregateListsTheSubDevicesInputStreamsFirstAndOpensTheMicrophone) {
  mac().Stato().riproduzione.tipo = SimRiproduzione::Tipo::kConteggio;
  mac().FlussiAggregatoReali(true);
  Costruisci(kAirPods);
  auto inUso = Ascolta(kAirPods, {sel::kIsRunningSomewhere});

  AudioObjectID flussi[4] = {};
  std::uint32_t size = sizeof flussi;
  ASSERT_EQ(mac().GetPropertyData(aggregato_, {sel::kStreams, kScopeInput}, 0, nullptr, &size, flussi), kNoError);
  ASSERT_EQ(size, 8u);  // the AirPods' microphone, then the tap
  EXPECT_NE(flussi[0], flussi[1]);
  std::uint64_t memoria[8] = {};
  size = sizeof memoria;
  ASSERT_EQ(mac().GetPropertyData(aggregato_, {sel::kStreamConfiguration, kScopeInput}, 0, nullptr, &size, memoria),
            kNoError);
  const auto* configurazione = reinterpret_cast<const AudioBufferList*>(memoria);
  ASSERT_EQ(configurazione->mNumberBuffers, 2u);
  EXPECT_EQ(configurazione->mBuffers[0].mNumberChannels, 1u);
  EXPECT_EQ(configurazione->mBuffers[1].mNumberChannels, 2u);
  std::uint32_t dimensioneUso = 0;
  ASSERT_EQ(mac().GetPropertyDataSize(aggregato_, {sel::kIOProcStreamUsage, kScopeInput}, 0,
                                      nullptr, &dimensioneUso),
            kNoError);
  EXPECT_EQ(dimensioneUso, IOProcStreamUsageBytes(2));
  bool impostabile = false;
  ASSERT_EQ(
      mac().IsPropertySettable(aggregato_, {sel::kIOProcStreamUsage, kScopeInput}, &impostabile),
      kNoError);
  EXPECT_TRUE(impostabile);

  // Every stream on: the microphone runs and its buffer comes first.
  OSStatus status = kNoError;
  EXPECT_EQ(UsoLetto(mac(), aggregato_, proc_, &status), (std::vector<std::uint8_t>{1, 1}));
  EXPECT_EQ(status, kNoError);
  Avvia();
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 1u);
  EXPECT_EQ(*inUso, 1);
  mac().EseguiCicloIO(256);
  EXPECT_EQ(ricevuto_.disposizione, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(ricevuto_.nulli, (std::vector<bool>{false, false}));
  std::uint64_t frame = 0;
  std::uint32_t canale = 0;
  EXPECT_TRUE(
      DecodificaCampioneConteggio(ricevuto_.cicli.back()[0], &frame, &canale));  // the tap is last

  // The proc switches the microphone's stream off: no data for it, and the
  // microphone is closed.
  EXPECT_EQ(ScriviUso(mac(), aggregato_, proc_, {0, 1}), kNoError);
  EXPECT_EQ(UsoLetto(mac(), aggregato_, proc_, &status), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 0u);
  EXPECT_EQ(*inUso, 2);
  mac().EseguiCicloIO(256);
  EXPECT_EQ(ricevuto_.nulli, (std::vector<bool>{true, false}));
  EXPECT_EQ(ricevuto_.cicli.back().size(), 512u);

  // A usage that does not name every stream, or names another proc, is refused.
  EXPECT_EQ(ScriviUso(mac(), aggregato_, proc_, {0}), kErrIllegalOperation);
  EXPECT_EQ(ScriviUso(mac(), aggregato_, proc_ + 7, {0, 1}), kErrIllegalOperation);
  UsoLetto(mac(), aggregato_, proc_ + 7, &status);
  EXPECT_EQ(status, kErrIllegalOperation);

  // Switched on again, then stopped: the microphone closes with the proc.
  EXPECT_EQ(ScriviUso(mac(), aggregato_, proc_, {1, 1}), kNoError);
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 1u);
  ASSERT_EQ(mac().DeviceStop(aggregato_, proc_), kNoError);
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 0u);
  EXPECT_TRUE(mac().Stato().TrovaDispositivo(kAirPods)->utentiIngresso.empty());
}

TEST_F(MacReale, StreamUsageSetBeforeTheStartKeepsTheMicrophoneClosed) {
  mac().FlussiAggregatoReali(true);
  Costruisci(kAirPods);
  EXPECT_EQ(ScriviUso(mac(), aggregato_, proc_, {0, 1}), kNoError);
  Avvia();
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 0u);
  mac().EseguiCicloIO(64);
  EXPECT_EQ(ricevuto_.nulli, (std::vector<bool>{true, false}));
}

TEST_F(MacReale, OnlyTheTapsStreamsAsBeforeUnlessRealStreamsAreAsked) {
  Costruisci(kAirPods);
  AudioObjectID flussi[4] = {};
  std::uint32_t size = sizeof flussi;
  ASSERT_EQ(mac().GetPropertyData(aggregato_, {sel::kStreams, kScopeInput}, 0, nullptr, &size, flussi), kNoError);
  EXPECT_EQ(size, 4u);
  OSStatus status = kNoError;
  EXPECT_EQ(UsoLetto(mac(), aggregato_, proc_, &status), (std::vector<std::uint8_t>{1}));
  Avvia();
  EXPECT_EQ(Leggi<std::uint32_t>(mac(), kAirPods, {sel::kIsRunningSomewhere}), 0u);
  mac().EseguiCicloIO(64);
  EXPECT_EQ(ricevuto_.disposizione, (std::vector<std::uint32_t>{2}));
}

}  // namespace
}  // namespace simmac
