// Ready-made Macs for tests and for the macsim tool.
#include <functional>
#include <utility>

#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Ids as a Mac would hand them out: small numbers for the hardware.
constexpr AudioObjectID kMicrofonoIntegrato = 41;
constexpr AudioObjectID kAltoparlantiIntegrati = 42;
constexpr AudioObjectID kCuffie = 43;
constexpr AudioObjectID kMicrofonoUsb = 44;
constexpr AudioObjectID kAirPods = 45;
constexpr AudioObjectID kZoom = 46;
constexpr AudioObjectID kAggregatoMicrofoni = 47;

// Sets only the id, UID, name, transport and channel counts. Everything else, mutes and rate
// included, keeps SimDispositivo's defaults.
SimDispositivo NuovoDispositivo(AudioObjectID id, std::string uid, std::string nome,
                                std::uint32_t transport, std::uint32_t ingressi,
                                std::uint32_t uscite) {
  SimDispositivo d;
  d.id = id;
  d.uid = std::move(uid);
  d.name = std::move(nome);
  d.transport = transport;
  d.canaliIngresso = ingressi;
  d.canaliUscita = uscite;
  return d;
}

StatoAudioMac Portatile() {
  StatoAudioMac s;
  SimDispositivo microfono = NuovoDispositivo(kMicrofonoIntegrato, "BuiltInMicrophoneDevice",
                                               "Microfono MacBook Pro", transport::kBuiltIn, 1, 0);
  // A default mute on element 0 is what makes Integrato in the mute rules accept this microphone.
  microfono.mutiIngresso[0] = SimMuto{};
  s.dispositivi.push_back(microfono);
  s.dispositivi.push_back(NuovoDispositivo(kAltoparlantiIntegrati, "BuiltInSpeakerDevice",
                                           "Altoparlanti MacBook Pro", transport::kBuiltIn, 0, 2));
  // The built-in microphone and speakers are the default input and output.
  s.defaultInput = kMicrofonoIntegrato;
  s.defaultOutput = kAltoparlantiIntegrati;
  return s;
}

StatoAudioMac Completo() {
  // Builds on Portatile, so the built-in pair, their ids and the defaults carry over unchanged.
  StatoAudioMac s = Portatile();
  s.dispositivi.push_back(NuovoDispositivo(kCuffie, "ExternalHeadphonesDevice", "Cuffie esterne",
                                           transport::kBuiltIn, 0, 2));
  // A USB microphone with a mute per channel and none for the whole device.
  SimDispositivo usb =
      NuovoDispositivo(kMicrofonoUsb, "AppleUSBAudioEngine:Acme:Microfono USB:0001:1",
                       "Microfono USB", transport::kUSB, 2, 0);
  // Elements 1 and 2 match its two input channels; it has no element 0.
  usb.mutiIngresso[1] = SimMuto{};
  usb.mutiIngresso[2] = SimMuto{};
  s.dispositivi.push_back(usb);
  // AirPods: the Mac cannot mute their microphone.
  SimDispositivo airpods = NuovoDispositivo(kAirPods, "A0-B1-C2-D3-E4-F5:input", "AirPods Pro",
                                            transport::kBluetooth, 1, 2);
  // Both fields are false, so the mute reads off and is not settable, and ScriviMuto passes it by.
  airpods.mutiIngresso[0] = SimMuto{false, false};
  s.dispositivi.push_back(airpods);
  SimDispositivo zoom = NuovoDispositivo(kZoom, "zoom.us.zoomaudiodevice.001", "ZoomAudioDevice",
                                         transport::kVirtual, 2, 2);
  zoom.mutiIngresso[0] = SimMuto{};
  s.dispositivi.push_back(zoom);
  // This aggregate goes into dispositivi only, not into aggregati, so AggregatoDi, TogliAggregato
  // and TogliOrfani never see it. Its 3 inputs are the 1 + 2 of its sub-devices, and it has no
  // outputs.
  SimDispositivo aggregato =
      NuovoDispositivo(kAggregatoMicrofoni, "com.zimbrano.aggregato-microfoni",
                       "Aggregato microfoni", transport::kAggregate, 3, 0);
  aggregato.activeSubDevices = {kMicrofonoIntegrato, kMicrofonoUsb};
  s.dispositivi.push_back(aggregato);
  return s;
}

// No devices, and every default is whatever StatoAudioMac itself sets.
StatoAudioMac Vuoto() { return StatoAudioMac{}; }

// A Mac older than process taps and process objects (macOS 13.6).
StatoAudioMac Vecchio() {
  // Same as Portatile except for the version and the process-object flag.
  StatoAudioMac s = Portatile();
  s.versione = SystemVersion{13, 6, 0};
  s.haOggettiProcesso = false;
  return s;
}

const std::vector<std::pair<std::string, std::function<StatoAudioMac()>>>& Tabella() {
  // The table is built once, on first use. Its order is the order NomiScenari reports.
  static const std::vector<std::pair<std::string, std::function<StatoAudioMac()>>> tabella = {
      {"portatile", Portatile},
      {"completo", Completo},
      {"vuoto", Vuoto},
      {"vecchio", Vecchio},
  };
  return tabella;
}

}  // namespace

std::optional<StatoAudioMac> Scenario(const std::string& nome) {
  for (const auto& [n, crea] : Tabella()) {
    // Each call builds a new state, so callers may change it freely. An unknown name gives
    // nullopt.
    if (n == nome) return crea();
  }
  return std::nullopt;
}

std::vector<std::string> NomiScenari() {
  std::vector<std::string> nomi;
  for (const auto& [n, crea] : Tabella()) nomi.push_back(n);
  return nomi;
}

}  // namespace simmac
