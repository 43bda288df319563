// Ready-made Macs for tests and for the macsim tool.
#include <functional>
#include <utility>

#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Ids as a Mac would hand them out: small numbers for the hardware.
constexpr AudioObjectID kBuiltInMic = 41;
constexpr AudioObjectID kBuiltInSpeakers = 42;
constexpr AudioObjectID kHeadphones = 43;
constexpr AudioObjectID kUsbMic = 44;
constexpr AudioObjectID kAirPods = 45;
constexpr AudioObjectID kZoom = 46;
constexpr AudioObjectID kMicAggregate = 47;

SimDispositivo Device(AudioObjectID id, std::string uid, std::string name, std::uint32_t transport,
                 std::uint32_t inputs, std::uint32_t outputs) {
  SimDispositivo d;
  d.id = id;
  d.uid = std::move(uid);
  d.name = std::move(name);
  d.transport = transport;
  d.canaliIngresso = inputs;
  d.canaliUscita = outputs;
  return d;
}

StatoAudioMac Portatile() {
  StatoAudioMac s;
  SimDispositivo mic = Device(kBuiltInMic, "BuiltInMicrophoneDevice", "Microfono MacBook Pro",
                         transport::kBuiltIn, 1, 0);
  mic.mutiIngresso[0] = SimMuto{};
  s.dispositivi.push_back(mic);
  s.dispositivi.push_back(Device(kBuiltInSpeakers, "BuiltInSpeakerDevice",
                             "Altoparlanti MacBook Pro", transport::kBuiltIn, 0, 2));
  s.defaultInput = kBuiltInMic;
  s.defaultOutput = kBuiltInSpeakers;
  return s;
}

StatoAudioMac Completo() {
  StatoAudioMac s = Portatile();
  s.dispositivi.push_back(Device(kHeadphones, "ExternalHeadphonesDevice", "Cuffie esterne",
                             transport::kBuiltIn, 0, 2));
  // A USB microphone with a mute per channel and none for the whole device.
  SimDispositivo usb = Device(kUsbMic, "AppleUSBAudioEngine:Acme:Microfono USB:0001:1", "Microfono USB",
                         transport::kUSB, 2, 0);
  usb.mutiIngresso[1] = SimMuto{};
  usb.mutiIngresso[2] = SimMuto{};
  s.dispositivi.push_back(usb);
  // AirPods: the Mac cannot mute their microphone.
  SimDispositivo airpods = Device(kAirPods, "A0-B1-C2-D3-E4-F5:input", "AirPods Pro", transport::kBluetooth, 1, 2);
  airpods.mutiIngresso[0] = SimMuto{false, false};
  s.dispositivi.push_back(airpods);
  SimDispositivo zoom = Device(kZoom, "zoom.us.zoomaudiodevice.001", "ZoomAudioDevice",
                          transport::kVirtual, 2, 2);
  zoom.mutiIngresso[0] = SimMuto{};
  s.dispositivi.push_back(zoom);
  SimDispositivo aggregate = Device(kMicAggregate, "com.zimbrano.aggregato-microfoni",
                               "Aggregato microfoni", transport::kAggregate, 3, 0);
  aggregate.activeSubDevices = {kBuiltInMic, kUsbMic};
  s.dispositivi.push_back(aggregate);
  return s;
}

StatoAudioMac Vuoto() { return StatoAudioMac{}; }

// A Mac older than process taps and process objects (macOS 13.6).
StatoAudioMac Vecchio() {
  StatoAudioMac s = Portatile();
  s.versione = SystemVersion{13, 6, 0};
  s.haOggettiProcesso = false;
  return s;
}

const std::vector<std::pair<std::string, std::function<StatoAudioMac()>>>& Table() {
  static const std::vector<std::pair<std::string, std::function<StatoAudioMac()>>> table = {
      {"portatile", Portatile},
      {"completo", Completo},
      {"vuoto", Vuoto},
      {"vecchio", Vecchio},
  };
  return table;
}

}  // namespace

std::optional<StatoAudioMac> Scenario(const std::string& name) {
  for (const auto& [n, make] : Table()) {
    if (n == name) return make();
  }
  return std::nullopt;
}

std::vector<std::string> NomiScenari() {
  std::vector<std::string> names;
  for (const auto& [n, make] : Table()) names.push_back(n);
  return names;
}

}  // namespace simmac
