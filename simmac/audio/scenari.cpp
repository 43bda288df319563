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

SimDevice Device(AudioObjectID id, std::string uid, std::string name, std::uint32_t transport,
                 std::uint32_t inputs, std::uint32_t outputs) {
  SimDevice d;
  d.id = id;
  d.uid = std::move(uid);
  d.name = std::move(name);
  d.transport = transport;
  d.inputChannels = inputs;
  d.outputChannels = outputs;
  return d;
}

MacAudioState Portatile() {
  MacAudioState s;
  SimDevice mic = Device(kBuiltInMic, "BuiltInMicrophoneDevice", "Microfono MacBook Pro",
                         transport::kBuiltIn, 1, 0);
  mic.inputMutes[0] = SimMute{};
  s.devices.push_back(mic);
  s.devices.push_back(Device(kBuiltInSpeakers, "BuiltInSpeakerDevice",
                             "Altoparlanti MacBook Pro", transport::kBuiltIn, 0, 2));
  s.defaultInput = kBuiltInMic;
  s.defaultOutput = kBuiltInSpeakers;
  return s;
}

MacAudioState Completo() {
  MacAudioState s = Portatile();
  s.devices.push_back(Device(kHeadphones, "ExternalHeadphonesDevice", "Cuffie esterne",
                             transport::kBuiltIn, 0, 2));
  // A USB microphone with a mute per channel and none for the whole device.
  SimDevice usb = Device(kUsbMic, "AppleUSBAudioEngine:Acme:Microfono USB:0001:1", "Microfono USB",
                         transport::kUSB, 2, 0);
  usb.inputMutes[1] = SimMute{};
  usb.inputMutes[2] = SimMute{};
  s.devices.push_back(usb);
  // AirPods: the Mac cannot mute their microphone.
  SimDevice airpods = Device(kAirPods, "A0-B1-C2-D3-E4-F5:input", "AirPods Pro", transport::kBluetooth, 1, 2);
  airpods.inputMutes[0] = SimMute{false, false};
  s.devices.push_back(airpods);
  SimDevice zoom = Device(kZoom, "zoom.us.zoomaudiodevice.001", "ZoomAudioDevice",
                          transport::kVirtual, 2, 2);
  zoom.inputMutes[0] = SimMute{};
  s.devices.push_back(zoom);
  SimDevice aggregate = Device(kMicAggregate, "com.zimbrano.aggregato-microfoni",
                               "Aggregato microfoni", transport::kAggregate, 3, 0);
  aggregate.activeSubDevices = {kBuiltInMic, kUsbMic};
  s.devices.push_back(aggregate);
  return s;
}

MacAudioState Vuoto() { return MacAudioState{}; }

// A Mac older than process taps and process objects (macOS 13.6).
MacAudioState Vecchio() {
  MacAudioState s = Portatile();
  s.version = SystemVersion{13, 6, 0};
  s.hasProcessObjects = false;
  return s;
}

const std::vector<std::pair<std::string, std::function<MacAudioState()>>>& Table() {
  static const std::vector<std::pair<std::string, std::function<MacAudioState()>>> table = {
      {"portatile", Portatile},
      {"completo", Completo},
      {"vuoto", Vuoto},
      {"vecchio", Vecchio},
  };
  return table;
}

}  // namespace

std::optional<MacAudioState> Scenario(const std::string& name) {
  for (const auto& [n, make] : Table()) {
    if (n == name) return make();
  }
  return std::nullopt;
}

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  for (const auto& [n, make] : Table()) names.push_back(n);
  return names;
}

}  // namespace simmac
