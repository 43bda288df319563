// The audio side of the platform, as the programs see it: the audio object
// model (properties of the system object, devices, process objects and taps),
// process taps, aggregate devices, IO procs, the output audio queue used for
// the silence primer, and the system version.
//
// Everything is declared here from what the programs need; the shapes follow
// the macOS audio system so that a program written against this interface
// behaves the same on a Mac (through a Mac implementation of it) and on the
// simulated Mac (in memory for unit tests, or shared through a state folder).
//
// Data crosses the interface as bytes, as on a Mac: a 32-bit value is 4
// bytes, a list of object ids is 4 bytes per id, a string is an 8-byte
// reference (StringRef) that the caller owns and releases with
// ReleaseString, a stream configuration is an AudioBufferList, a stream
// format is a 40-byte AudioStreamBasicDescription.
//
// Failures are OSStatus values, never exceptions.
//
// Thread safety: every method may be called from any thread. IO procs run on
// a thread of the implementation; listeners run on a thread of the
// implementation (never inside the call that caused the change).
#ifndef PIATTAFORMA_AUDIO_H_
#define PIATTAFORMA_AUDIO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace piattaforma {

using OSStatus = std::int32_t;
using AudioObjectID = std::uint32_t;
using AudioDeviceIOProcID = std::uint64_t;  // 0 = none

// Four-character code: 'abcd' as a 32-bit big-endian number.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// Statuses as the audio system gives them.
constexpr OSStatus kNoError = 0;
constexpr OSStatus kErrBadObject = static_cast<OSStatus>(FourCC("!obj"));
constexpr OSStatus kErrUnknownProperty = static_cast<OSStatus>(FourCC("who?"));
constexpr OSStatus kErrBadPropertySize = static_cast<OSStatus>(FourCC("!siz"));
constexpr OSStatus kErrIllegalOperation = static_cast<OSStatus>(FourCC("nope"));
constexpr OSStatus kErrUnsupportedFormat = static_cast<OSStatus>(FourCC("fmt?"));
constexpr OSStatus kErrBadDevice = static_cast<OSStatus>(FourCC("!dev"));

constexpr AudioObjectID kSystemObject = 1;
constexpr AudioObjectID kUnknownObject = 0;

// Scopes and the main element.
constexpr std::uint32_t kScopeGlobal = FourCC("glob");
constexpr std::uint32_t kScopeInput = FourCC("inpt");
constexpr std::uint32_t kScopeOutput = FourCC("outp");
constexpr std::uint32_t kElementMain = 0;

// Selectors used by the programs.
namespace sel {
constexpr std::uint32_t kDevices = FourCC("dev#");                 // system: ids
constexpr std::uint32_t kDefaultInputDevice = FourCC("dIn ");      // system: id
constexpr std::uint32_t kDefaultOutputDevice = FourCC("dOut");     // system: id, settable
constexpr std::uint32_t kProcessObjectList = FourCC("prs#");       // system: ids
constexpr std::uint32_t kStreams = FourCC("stm#");                 // device, in/out scope: ids
constexpr std::uint32_t kStreamConfiguration = FourCC("slay");     // device, in/out scope: AudioBufferList
constexpr std::uint32_t kDeviceUID = FourCC("uid ");               // device: StringRef
constexpr std::uint32_t kName = FourCC("lnam");                    // device: StringRef
constexpr std::uint32_t kTransportType = FourCC("tran");           // device: u32
constexpr std::uint32_t kMute = FourCC("mute");                    // device, in/out scope, element: u32
constexpr std::uint32_t kIsRunningSomewhere = FourCC("gone");      // device: u32
constexpr std::uint32_t kNominalSampleRate = FourCC("nsrt");       // device: Float64
constexpr std::uint32_t kBufferFrameSize = FourCC("fsiz");         // device: u32
constexpr std::uint32_t kActiveSubDeviceList = FourCC("agrp");     // aggregate: ids
constexpr std::uint32_t kProcessIsRunningInput = FourCC("piri");   // process: u32
constexpr std::uint32_t kProcessDevices = FourCC("pdv#");          // process, input scope: ids
constexpr std::uint32_t kProcessBundleID = FourCC("pbid");         // process: StringRef
constexpr std::uint32_t kProcessPID = FourCC("ppid");              // process: i32
constexpr std::uint32_t kTapFormat = FourCC("tfmt");               // tap: AudioStreamBasicDescription
constexpr std::uint32_t kTapUID = FourCC("tuid");                  // tap: StringRef
// device, in/out scope: AudioHardwareIOProcStreamUsage, settable. A read names
// the IO proc in mIOProc; a stream switched off reaches that proc as a buffer
// with null data.
constexpr std::uint32_t kIOProcStreamUsage = FourCC("suse");
}  // namespace sel

// Transport types.
namespace transport {
constexpr std::uint32_t kBuiltIn = FourCC("bltn");
constexpr std::uint32_t kUSB = FourCC("usb ");
constexpr std::uint32_t kBluetooth = FourCC("blue");
constexpr std::uint32_t kVirtual = FourCC("virt");
constexpr std::uint32_t kAggregate = FourCC("grup");
constexpr std::uint32_t kAutoAggregate = FourCC("fgrp");
}  // namespace transport

// Stream formats.
constexpr std::uint32_t kAudioFormatLinearPCM = FourCC("lpcm");
constexpr std::uint32_t kFormatFlagIsFloat = 0x1;
constexpr std::uint32_t kFormatFlagIsBigEndian = 0x2;
constexpr std::uint32_t kFormatFlagIsSignedInteger = 0x4;
constexpr std::uint32_t kFormatFlagIsPacked = 0x8;
constexpr std::uint32_t kFormatFlagIsNonInterleaved = 0x20;

struct PropertyAddress {
  std::uint32_t selector = 0;
  std::uint32_t scope = kScopeGlobal;
  std::uint32_t element = kElementMain;
};

// 40 bytes, as on a Mac.
struct AudioStreamBasicDescription {
  double mSampleRate = 0;
  std::uint32_t mFormatID = 0;
  std::uint32_t mFormatFlags = 0;
  std::uint32_t mBytesPerPacket = 0;
  std::uint32_t mFramesPerPacket = 0;
  std::uint32_t mBytesPerFrame = 0;
  std::uint32_t mChannelsPerFrame = 0;
  std::uint32_t mBitsPerChannel = 0;
  std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioBuffer {
  std::uint32_t mNumberChannels = 0;
  std::uint32_t mDataByteSize = 0;
  void* mData = nullptr;
};

// A count followed by that many buffers. Lists of more than one buffer are
// allocated with room for the extra buffers (see BufferListBytes).
struct AudioBufferList {
  std::uint32_t mNumberBuffers = 0;
  AudioBuffer mBuffers[1];
};
constexpr std::size_t BufferListBytes(std::uint32_t buffers) {
  return offsetof(AudioBufferList, mBuffers) +
         sizeof(AudioBuffer) * (buffers == 0 ? 1 : buffers);
}

// Which of a device's streams (of one direction, in the device's stream
// order) one IO proc uses. The count is followed by that many flags; lists
// of more than one stream are allocated with room for them (see
// IOProcStreamUsageBytes). 16 bytes for one stream, as on a Mac.
struct AudioHardwareIOProcStreamUsage {
  AudioDeviceIOProcID mIOProc = 0;
  std::uint32_t mNumberStreams = 0;
  std::uint32_t mStreamIsOn[1] = {0};
};
static_assert(sizeof(AudioHardwareIOProcStreamUsage) == 16);
constexpr std::size_t IOProcStreamUsageBytes(std::uint32_t streams) {
  return offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) +
         sizeof(std::uint32_t) * (streams == 0 ? 1 : streams);
}

struct AudioTimeStamp {
  double mSampleTime = 0;
  std::uint64_t mHostTime = 0;  // nanoseconds, monotonic
};

// A retained string reference, 8 bytes, possibly null. The receiver owns it.
// These three may be called from any thread, the IO procs' included.
struct StringObject;
using StringRef = const StringObject*;
// A new reference holding a copy of utf8; the caller releases it with
// ReleaseString. Null when memory runs out.
StringRef MakeString(const std::string& utf8);
// A copy of the text; s stays the caller's.
std::string StringValue(StringRef s);  // "" for null
// Gives up the caller's reference; s must not be used after.
void ReleaseString(StringRef s);       // null is fine

using AudioDeviceIOProc = OSStatus (*)(AudioObjectID device, const AudioTimeStamp* now,
                                       const AudioBufferList* input,
                                       const AudioTimeStamp* inputTime,
                                       AudioBufferList* output,
                                       const AudioTimeStamp* outputTime, void* clientData);

// Called with the addresses that changed.
using PropertyListener =
    std::function<void(std::uint32_t count, const PropertyAddress* addresses)>;

// Description of a process tap.
struct TapDescription {
  std::string name;
  std::string uuid;
  std::int32_t muteBehavior = 0;  // 0 = unmuted: the tapped audio keeps playing
  bool isPrivate = false;
  bool stereoGlobal = true;       // a global stereo mix over all processes...
  std::vector<AudioObjectID> excludedProcesses;  // ...but these
};

// Output audio queue, as much as a silence primer needs.
struct AudioQueueBuffer {
  std::uint32_t mAudioDataBytesCapacity = 0;
  void* mAudioData = nullptr;
  std::uint32_t mAudioDataByteSize = 0;
};
using AudioQueueRef = std::uint64_t;  // 0 = none
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue,
                                          AudioQueueBuffer* buffer);

struct SystemVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

class Audio {
 public:
  Audio() = default;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  virtual ~Audio() = default;

  // Audio object model. Every call below returns kNoError on success and
  // writes its out-parameters only then; on failure it returns the status
  // and leaves them as they were. An object that does not exist gives
  // kErrBadObject, a property the object does not have kErrUnknownProperty.

  // Whether the object has the property; false for an unknown object.
  virtual bool HasProperty(AudioObjectID object, const PropertyAddress& address) = 0;
  // *outSize: the bytes GetPropertyData would deliver now with this
  // qualifier (a list's length may change before the read).
  [[nodiscard]] virtual OSStatus GetPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                                     std::uint32_t qualifierSize, const void* qualifier,
                                                     std::uint32_t* outSize) = 0;
  // *ioSize: on entry the room at data, on return the bytes delivered.
  // Lists are cut to whole elements that fit; a fixed-size value that does
  // not fit gives kErrBadPropertySize. A string property delivers a
  // StringRef that the caller owns and releases with ReleaseString.
  [[nodiscard]] virtual OSStatus GetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                                 std::uint32_t qualifierSize, const void* qualifier,
                                                 std::uint32_t* ioSize, void* data) = 0;
  // *outSettable: whether SetPropertyData may change the property.
  [[nodiscard]] virtual OSStatus IsPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                                    bool* outSettable) = 0;
  // Writes `size` bytes of data, which stay the caller's (a StringRef in
  // them is only read). A property that cannot be set fails and changes
  // nothing. The property's listeners are called after the change.
  [[nodiscard]] virtual OSStatus SetPropertyData(AudioObjectID object, const PropertyAddress& address,
                                                 std::uint32_t qualifierSize, const void* qualifier,
                                                 std::uint32_t size, const void* data) = 0;
  // Keeps `listener` (a null one gives kErrIllegalOperation) for as long as
  // the Audio lives and calls it, on a thread of the implementation, each
  // time the property changes. There is no removal: what the listener
  // captures must outlive the Audio or be shared with it.
  [[nodiscard]] virtual OSStatus AddPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                                     PropertyListener listener) = 0;

  // Process taps. *outTap: a new tap object, owned by the caller, who
  // destroys it with DestroyProcessTap (a process's taps also go when it
  // ends). The description is copied.
  [[nodiscard]] virtual OSStatus CreateProcessTap(const TapDescription& description,
                                                  AudioObjectID* outTap) = 0;
  // kErrBadObject for a tap that does not exist (or is already destroyed).
  [[nodiscard]] virtual OSStatus DestroyProcessTap(AudioObjectID tap) = 0;

  // Aggregate devices, described by a dictionary (a JSON object here) with
  // the keys "name", "uid", "master", "private", "stacked", "tapautostart",
  // "subdevices" ([{"uid"}]) and "taps" ([{"uid", "drift"}]). *outDevice: a
  // new device, owned by the caller, who destroys it with
  // DestroyAggregateDevice. A description that is not an object, or whose
  // uid is empty or already a device's, gives kErrIllegalOperation.
  [[nodiscard]] virtual OSStatus CreateAggregateDevice(const nlohmann::json& description,
                                                       AudioObjectID* outDevice) = 0;
  // kErrBadObject for a device that is not an aggregate made by
  // CreateAggregateDevice (or is already destroyed).
  [[nodiscard]] virtual OSStatus DestroyAggregateDevice(AudioObjectID device) = 0;

  // IO procs. After DeviceStop returns, the proc is not running and will not
  // be called again until the next DeviceStart. An unknown device gives
  // kErrBadObject; an id that is not one of the device's, or a null proc or
  // outID, kErrIllegalOperation.

  // *outID: a new, stopped IO proc of the device, owned by the caller, who
  // destroys it with DestroyIOProcID. clientData stays the caller's and is
  // handed to every call of proc; it must outlive the IO proc.
  [[nodiscard]] virtual OSStatus CreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                void* clientData, AudioDeviceIOProcID* outID) = 0;
  // Forgets the IO proc: it is not called once this returns.
  [[nodiscard]] virtual OSStatus DestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID id) = 0;
  // From the next IO cycle on, proc is called on the device's IO thread.
  [[nodiscard]] virtual OSStatus DeviceStart(AudioObjectID device, AudioDeviceIOProcID id) = 0;
  // May be called from inside the proc itself: the proc is then not called
  // again once it returns.
  [[nodiscard]] virtual OSStatus DeviceStop(AudioObjectID device, AudioDeviceIOProcID id) = 0;

  // Output audio queue. A queue that does not exist (or is disposed) gives
  // kErrBadObject; a null out-parameter or callback kErrIllegalOperation.

  // *outQueue: a new, stopped queue, owned by the caller, who disposes of
  // it with QueueDispose. A format it cannot play gives
  // kErrUnsupportedFormat. callback is called on a thread of the
  // implementation with each played buffer; userData stays the caller's and
  // must outlive the queue.
  [[nodiscard]] virtual OSStatus QueueNewOutput(const AudioStreamBasicDescription& format,
                                                AudioQueueOutputCallback callback, void* userData,
                                                AudioQueueRef* outQueue) = 0;
  // *outBuffer: a buffer of `bytes` capacity (0 gives kErrIllegalOperation),
  // owned by the queue: the caller fills it and never frees it; it goes
  // with QueueDispose.
  [[nodiscard]] virtual OSStatus QueueAllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                                     AudioQueueBuffer** outBuffer) = 0;
  // Hands one of this queue's buffers back to play its
  // mAudioDataByteSize bytes; a buffer of another queue, or filled past its
  // capacity, gives kErrIllegalOperation.
  [[nodiscard]] virtual OSStatus QueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBuffer* buffer) = 0;
  [[nodiscard]] virtual OSStatus QueueStart(AudioQueueRef queue) = 0;
  [[nodiscard]] virtual OSStatus QueueStop(AudioQueueRef queue, bool immediate) = 0;
  // The queue and its buffers are gone when this returns kNoError.
  [[nodiscard]] virtual OSStatus QueueDispose(AudioQueueRef queue, bool immediate) = 0;

  // The running system's version; absent when the machine is not a Mac.
  // Never fails otherwise.
  virtual std::optional<SystemVersion> GetSystemVersion() = 0;

  // A fresh UUID in upper-case text form (8-4-4-4-12). Never fails.
  virtual std::string NewUUID() = 0;
};

// The audio system of the machine this program runs on, served by the
// implementation the build links (the real Mac, or the simulated one).
// Created on first use; lives until the process ends. Any thread.
Audio& SystemAudio();

}  // namespace piattaforma

#endif  // PIATTAFORMA_AUDIO_H_
