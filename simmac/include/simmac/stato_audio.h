// The simulated Mac's audio hardware as plain data: what devices exist, how
// they are set, which processes capture from which device, what the Mac is
// playing, which taps and aggregate devices programs created, and which
// operations are made to fail. The in-memory Mac keeps one of these in memory;
// the shared Mac keeps one in the state folder (as JSON) so that a test or a
// tool can change the hardware under a running program.
#ifndef SIMMAC_STATO_AUDIO_H_
#define SIMMAC_STATO_AUDIO_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "piattaforma/audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

// The input mute of one element (0 = the device as a whole, n = channel n).
struct SimMute {
  bool muted = false;
  bool settable = true;
};

struct SimDevice {
  AudioObjectID id = 0;
  std::string uid;                          // empty: the UID cannot be read
  std::optional<std::string> name;          // absent: the name cannot be read
  std::optional<std::uint32_t> transport;   // absent: no transport property
  std::uint32_t inputChannels = 0;          // 0: no input streams
  std::uint32_t outputChannels = 0;         // 0: no output streams
  std::map<std::uint32_t, SimMute> inputMutes;  // elements that have an input mute
  bool ignoresMute = false;   // mute writes succeed but change nothing
  bool runningSomewhere = false;
  std::vector<AudioObjectID> activeSubDevices;  // for aggregates
  double nominalSampleRate = 48000;
  std::uint32_t bufferFrameSize = 512;
  // Processes whose running IO opened this device's input through an
  // aggregate built on it: the device reads as running somewhere while any
  // is alive, as a real Mac opens the microphone.
  std::vector<std::int32_t> inputUsers;
};

struct SimProcess {
  AudioObjectID id = 0;
  std::int32_t pid = 0;
  std::string bundleId;                     // empty: unreadable
  std::optional<bool> isRunningInput;       // absent: the property is missing
  std::vector<AudioObjectID> inputDevices;
};

// What the Mac is playing, heard through a process tap.
struct SimPlaying {
  enum class Kind { kSilence, kSine, kWav, kCounting };
  Kind kind = Kind::kSilence;
  double frequency = 440;   // kSine
  double amplitude = 0.5;   // kSine
  std::string wavPath;      // kWav: 32-bit float WAV, looped
};
// The counting signal: sample (frame f, channel c) is
// CountingSample(f, c); f counts the frames the tap delivered since its
// creation, so consecutive frames of a stream carry consecutive indices even
// across a rebuilt aggregate device.
//
// Encoding, chosen so that every sample is an exactly representable float in
// [-1, 1] and survives any exact copy (no arithmetic): with
//   code = (f mod 2^20) * 16 + (c mod 16) + 1        (1 ... 2^24)
//   value = code / 2^24, negated when bit 20 of f is set.
// So the frame index is known modulo kCountingPeriod (2^21 frames, 43.7 s at
// 48 kHz), the channel modulo 16, and 0.0 (silence) is never a counting
// sample.
constexpr std::uint64_t kCountingPeriod = std::uint64_t{1} << 21;
float CountingSample(std::uint64_t frame, std::uint32_t channel);
// Inverse of CountingSample: the frame modulo kCountingPeriod and the channel
// modulo 16. False when the value is not a counting sample.
[[nodiscard]] bool DecodeCountingSample(float value, std::uint64_t* frame, std::uint32_t* channel);

struct SimTap {
  AudioObjectID id = 0;
  TapDescription description;
  std::int32_t ownerPid = 0;
};

// An input stream of a sub-device, as an aggregate lists it.
struct SimSubStream {
  AudioObjectID device = 0;
  std::uint32_t channels = 0;
};

struct SimAggregate {
  AudioObjectID id = 0;
  nlohmann::json description;
  std::int32_t ownerPid = 0;
  // The tap's format when the aggregate was built: a running aggregate keeps
  // delivering it; a changed tap format reaches programs when they rebuild
  // (on the shared Mac; the in-memory Mac delivers the current one).
  std::optional<AudioStreamBasicDescription> tapFormat;
  // The sub-devices' input streams that come before the tap's, in the
  // sub-device list's order (empty unless the Mac orders streams as a real
  // aggregate does: MacAudioState::subDeviceStreams).
  std::vector<SimSubStream> subInputStreams;
};

// A stretch of monotonic time (the IO clock's nanoseconds) in which taps
// deliver exact zeros whatever plays.
struct SimZeros {
  std::int64_t fromNs = 0;
  std::int64_t untilNs = 0;
};

// Makes an operation fail. `operation` is the method name of Audio
// ("GetPropertyData", "SetPropertyData", "CreateProcessTap", "DeviceStart",
// "QueueNewOutput", ...); `object` and `selector`, when present, narrow it.
// `remaining` < 0: fails every time; otherwise fails that many more times.
struct SimFault {
  std::string operation;
  std::optional<AudioObjectID> object;
  std::optional<std::uint32_t> selector;
  OSStatus status = kErrIllegalOperation;
  int remaining = -1;
};

struct MacAudioState {
  std::optional<SystemVersion> version = SystemVersion{14, 4, 0};
  std::vector<SimDevice> devices;         // in the system's order
  AudioObjectID defaultInput = 0;         // 0: none
  AudioObjectID defaultOutput = 0;        // 0: none
  bool hasProcessObjects = true;          // false: the system lists none (older macOS)
  std::vector<SimProcess> processes;
  AudioStreamBasicDescription tapFormat{48000, kAudioFormatLinearPCM,
                                        kFormatFlagIsFloat | kFormatFlagIsPacked,
                                        8, 1, 8, 2, 32, 0};
  SimPlaying playing;
  std::vector<SimTap> taps;
  std::vector<SimAggregate> aggregates;
  std::vector<SimFault> faults;
  AudioObjectID nextObjectId = 1000;      // ids handed to new taps, aggregates, devices

  // Behaviours of real Macs, each off by default.
  // An aggregate's IO runs, its signal is made and its nominal rate reads at
  // its clock device's current rate, while a tap keeps reporting tapFormat.
  bool aggregateClock = false;
  // A tap reports the default output's rate instead of tapFormat's.
  bool tapFollowsDevice = false;
  // false: the system-audio recording permission is denied; every call
  // succeeds and taps deliver exact zeros.
  bool systemAudioPermission = true;
  std::optional<SimZeros> zeros;
  // Aggregates list their sub-devices' input streams before their tap's.
  bool subDeviceStreams = false;

  SimDevice* FindDevice(AudioObjectID id);
  SimDevice* FindDeviceByUid(const std::string& uid);
};

// JSON form of the state (the "audio" member of the state folder). Codes
// (transport, selectors, statuses) are written as four-character strings when
// printable; statuses may also be plain integers. Members left out take their
// defaults; members of the wrong type, unknown kinds and duplicate or reserved
// object ids are malformed.
void to_json(nlohmann::json& j, const MacAudioState& s);
void from_json(const nlohmann::json& j, MacAudioState& s);  // throws on malformed input
// The non-throwing form for callers: absent when malformed, with the reason
// in *error.
[[nodiscard]] std::optional<MacAudioState> StateFromJson(const nlohmann::json& j, std::string* error = nullptr);

// Four-character text of a code ("dOut"), or its decimal form when a byte is
// not printable; and back (absent when the text is neither). Text of four
// characters is always read as a code, other text as a decimal number.
std::string FourCCText(std::uint32_t code);
[[nodiscard]] std::optional<std::uint32_t> FourCCFromText(const std::string& text);

}  // namespace simmac

#endif  // SIMMAC_STATO_AUDIO_H_
