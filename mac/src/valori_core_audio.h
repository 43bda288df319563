// Our audio interface's numbers and layouts are Core Audio's: checked here
// at compile time against Apple's declarations (the SDK's on a Mac build),
// so that values and bytes can cross the boundary unchanged.
#ifndef MAC_SRC_VALORI_CORE_AUDIO_H_
#define MAC_SRC_VALORI_CORE_AUDIO_H_

#include <CoreAudio/CoreAudio.h>

#include <cstddef>
#include <type_traits>

#include "piattaforma/audio.h"

namespace mac::valori {

namespace p = piattaforma;

// Types.
static_assert(std::is_same_v<p::OSStatus, ::OSStatus>);
// Object ids are copied into and out of property data as raw 4-byte values, so our id type must be
// Apple's very type, not merely one of the same size.
static_assert(std::is_same_v<p::AudioObjectID, ::AudioObjectID>);
static_assert(std::is_same_v<std::uint32_t, ::UInt32>);

// Statuses.
static_assert(p::kNoError == kAudioHardwareNoError);
// Each status is the FourCC of its code, e.g. "!obj" gives 0x21, 0x6F, 0x62, 0x6A, that is
// 0x216F626A; a mismatch would make an error from Core Audio read as another status in the
// programs.
static_assert(p::kErrBadObject == kAudioHardwareBadObjectError);
static_assert(p::kErrUnknownProperty == kAudioHardwareUnknownPropertyError);
static_assert(p::kErrBadPropertySize == kAudioHardwareBadPropertySizeError);
static_assert(p::kErrIllegalOperation == kAudioHardwareIllegalOperationError);
static_assert(p::kErrBadDevice == kAudioHardwareBadDeviceError);

// Objects, scopes, element.
static_assert(p::kSystemObject == kAudioObjectSystemObject);
static_assert(p::kUnknownObject == kAudioObjectUnknown);
static_assert(p::kScopeGlobal == kAudioObjectPropertyScopeGlobal);
static_assert(p::kScopeInput == kAudioObjectPropertyScopeInput);
static_assert(p::kScopeOutput == kAudioObjectPropertyScopeOutput);
static_assert(p::kElementMain == kAudioObjectPropertyElementMain);

// Selectors.
static_assert(p::sel::kDevices == kAudioHardwarePropertyDevices);
static_assert(p::sel::kDefaultInputDevice == kAudioHardwarePropertyDefaultInputDevice);
static_assert(p::sel::kDefaultOutputDevice == kAudioHardwarePropertyDefaultOutputDevice);
static_assert(p::sel::kProcessObjectList == kAudioHardwarePropertyProcessObjectList);
static_assert(p::sel::kStreams == kAudioDevicePropertyStreams);
static_assert(p::sel::kStreamConfiguration == kAudioDevicePropertyStreamConfiguration);
static_assert(p::sel::kDeviceUID == kAudioDevicePropertyDeviceUID);
static_assert(p::sel::kName == kAudioObjectPropertyName);
static_assert(p::sel::kTransportType == kAudioDevicePropertyTransportType);
static_assert(p::sel::kMute == kAudioDevicePropertyMute);
static_assert(p::sel::kIsRunningSomewhere == kAudioDevicePropertyDeviceIsRunningSomewhere);
static_assert(p::sel::kNominalSampleRate == kAudioDevicePropertyNominalSampleRate);
static_assert(p::sel::kBufferFrameSize == kAudioDevicePropertyBufferFrameSize);
static_assert(p::sel::kActiveSubDeviceList == kAudioAggregateDevicePropertyActiveSubDeviceList);
static_assert(p::sel::kProcessIsRunningInput == kAudioProcessPropertyIsRunningInput);
static_assert(p::sel::kProcessDevices == kAudioProcessPropertyDevices);
static_assert(p::sel::kProcessBundleID == kAudioProcessPropertyBundleID);
static_assert(p::sel::kProcessPID == kAudioProcessPropertyPID);
static_assert(p::sel::kTapFormat == kAudioTapPropertyFormat);
static_assert(p::sel::kTapUID == kAudioTapPropertyUID);
static_assert(p::sel::kIOProcStreamUsage == kAudioDevicePropertyIOProcStreamUsage);
// The stream usage crosses by copy with Apple's IO proc id in place of ours
// (audio_mac.cpp), so only the places of its fields must agree.
static_assert(sizeof(p::AudioHardwareIOProcStreamUsage) == sizeof(::AudioHardwareIOProcStreamUsage));
// mIOProc holds our 64-bit id on one side and Apple's function pointer on the other, so both must
// take the same 8 bytes for the offsets below to line up.
static_assert(sizeof(p::AudioDeviceIOProcID) == sizeof(void*));
static_assert(offsetof(p::AudioHardwareIOProcStreamUsage, mIOProc) ==
              offsetof(::AudioHardwareIOProcStreamUsage, mIOProc));
static_assert(offsetof(p::AudioHardwareIOProcStreamUsage, mNumberStreams) ==
              offsetof(::AudioHardwareIOProcStreamUsage, mNumberStreams));
// With mIOProc at 0 and the count at 8, the flags start at 12, so a list sized by
// IOProcStreamUsageBytes, e.g. 12 + 3 × 4 = 24 bytes for three streams, lines up flag by flag.
static_assert(offsetof(p::AudioHardwareIOProcStreamUsage, mStreamIsOn) ==
              offsetof(::AudioHardwareIOProcStreamUsage, mStreamIsOn));

// Transport types.
static_assert(p::transport::kBuiltIn == kAudioDeviceTransportTypeBuiltIn);
// A device's transport type is read as a raw u32 and compared with these, e.g. "usb " with its
// trailing space is 0x75736220.
static_assert(p::transport::kUSB == kAudioDeviceTransportTypeUSB);
static_assert(p::transport::kBluetooth == kAudioDeviceTransportTypeBluetooth);
static_assert(p::transport::kVirtual == kAudioDeviceTransportTypeVirtual);
static_assert(p::transport::kAggregate == kAudioDeviceTransportTypeAggregate);
static_assert(p::transport::kAutoAggregate == kAudioDeviceTransportTypeAutoAggregate);

// Stream formats.
static_assert(p::kAudioFormatLinearPCM == kAudioFormatLinearPCM);
// Format flags are single bits that combine by OR, e.g. packed float is 0x1 | 0x8 = 0x9; only
// matching bits let such a mask test the same on both sides.
static_assert(p::kFormatFlagIsFloat == kAudioFormatFlagIsFloat);
static_assert(p::kFormatFlagIsBigEndian == kAudioFormatFlagIsBigEndian);
static_assert(p::kFormatFlagIsSignedInteger == kAudioFormatFlagIsSignedInteger);
static_assert(p::kFormatFlagIsPacked == kAudioFormatFlagIsPacked);
static_assert(p::kFormatFlagIsNonInterleaved == kAudioFormatFlagIsNonInterleaved);

// A stream format read as property data lands in our struct byte for byte.
static_assert(sizeof(::AudioStreamBasicDescription) == sizeof(p::AudioStreamBasicDescription));
// The size alone could hide two swapped fields of equal size, so each offset is checked:
// mSampleRate at 0, mFormatID at 8, then each later field 4 bytes on, up to mReserved at 36.
static_assert(offsetof(::AudioStreamBasicDescription, mSampleRate) ==
              offsetof(p::AudioStreamBasicDescription, mSampleRate));
static_assert(offsetof(::AudioStreamBasicDescription, mFormatID) ==
              offsetof(p::AudioStreamBasicDescription, mFormatID));
static_assert(offsetof(::AudioStreamBasicDescription, mFormatFlags) ==
              offsetof(p::AudioStreamBasicDescription, mFormatFlags));
static_assert(offsetof(::AudioStreamBasicDescription, mBytesPerPacket) ==
              offsetof(p::AudioStreamBasicDescription, mBytesPerPacket));
static_assert(offsetof(::AudioStreamBasicDescription, mFramesPerPacket) ==
              offsetof(p::AudioStreamBasicDescription, mFramesPerPacket));
static_assert(offsetof(::AudioStreamBasicDescription, mBytesPerFrame) ==
              offsetof(p::AudioStreamBasicDescription, mBytesPerFrame));
static_assert(offsetof(::AudioStreamBasicDescription, mChannelsPerFrame) ==
              offsetof(p::AudioStreamBasicDescription, mChannelsPerFrame));
static_assert(offsetof(::AudioStreamBasicDescription, mBitsPerChannel) ==
              offsetof(p::AudioStreamBasicDescription, mBitsPerChannel));
static_assert(offsetof(::AudioStreamBasicDescription, mReserved) ==
              offsetof(p::AudioStreamBasicDescription, mReserved));

// Buffer lists (stream configurations, IO proc data) are passed by cast.
static_assert(sizeof(::AudioBuffer) == sizeof(p::AudioBuffer));
// On a 64-bit build AudioBuffer is two 4-byte counts then an 8-byte pointer, 16 bytes; mData must
// line up because IO procs read and write samples through it.
static_assert(offsetof(::AudioBuffer, mNumberChannels) == offsetof(p::AudioBuffer, mNumberChannels));
static_assert(offsetof(::AudioBuffer, mDataByteSize) == offsetof(p::AudioBuffer, mDataByteSize));
static_assert(offsetof(::AudioBuffer, mData) == offsetof(p::AudioBuffer, mData));
// On a 64-bit build mBuffers starts at 8, after the 4-byte count and 4 bytes of padding, so
// BufferListBytes(2) is 8 + 2 × 16 = 40 bytes.
static_assert(sizeof(::AudioBufferList) == sizeof(p::AudioBufferList));
static_assert(offsetof(::AudioBufferList, mNumberBuffers) ==
              offsetof(p::AudioBufferList, mNumberBuffers));
static_assert(offsetof(::AudioBufferList, mBuffers) == offsetof(p::AudioBufferList, mBuffers));
static_assert(alignof(::AudioBufferList) == alignof(p::AudioBufferList));

// Property addresses hold the same three numbers.
static_assert(sizeof(::AudioObjectPropertyAddress) == sizeof(p::PropertyAddress));

// Apple's time stamp is the full 64-byte one (with its 24-byte SMPTE
// time); ours carries only the sample and host times, converted.
static_assert(sizeof(::SMPTETime) == 24);
// Our AudioTimeStamp is 16 bytes against Apple's 64, so one is never cast to the other; these
// checks pin the Apple side that the conversion reads.
static_assert(sizeof(::AudioTimeStamp) == 64);
// mSMPTETime at 32 follows four 8-byte fields (sample time, host time, rate scalar, word clock
// time); the 24-byte SMPTE time then ends at 56.
static_assert(offsetof(::AudioTimeStamp, mSMPTETime) == 32);
static_assert(offsetof(::AudioTimeStamp, mFlags) == 56);

}  // namespace mac::valori

#endif  // MAC_SRC_VALORI_CORE_AUDIO_H_
