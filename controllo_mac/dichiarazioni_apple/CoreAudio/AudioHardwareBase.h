// Declarations for the Mac-target compile check only (see ../README.md).
// Core Audio's object model basics: object ids, property addresses, scopes,
// the main element, the object-name property and the status codes of the
// audio hardware calls.
#ifndef ZIMBRANO_DICHIARAZIONI_AUDIOHARDWAREBASE_H_
#define ZIMBRANO_DICHIARAZIONI_AUDIOHARDWAREBASE_H_

#include <CoreAudioTypes/CoreAudioTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;
typedef AudioObjectID AudioDeviceID;

struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};
typedef struct AudioObjectPropertyAddress AudioObjectPropertyAddress;

// Statuses of the audio hardware calls.
enum : OSStatus {
  kAudioHardwareNoError = 0,
  kAudioHardwareNotRunningError = 'stop',
  kAudioHardwareUnspecifiedError = 'what',
  kAudioHardwareUnknownPropertyError = 'who?',
  kAudioHardwareBadPropertySizeError = '!siz',
  kAudioHardwareIllegalOperationError = 'nope',
  kAudioHardwareBadObjectError = '!obj',
  kAudioHardwareBadDeviceError = '!dev',
  kAudioHardwareBadStreamError = '!str',
  kAudioHardwareUnsupportedOperationError = 'unop',
  kAudioHardwareNotReadyError = 'nrdy',
  kAudioDeviceUnsupportedFormatError = '!dat',
  kAudioDevicePermissionsError = '!hog',
};

// The object that is no object.
enum : AudioObjectID { kAudioObjectUnknown = 0 };

// Scopes and the main element (the main element's name since macOS 12).
enum : AudioObjectPropertyScope {
  kAudioObjectPropertyScopeGlobal = 'glob',
  kAudioObjectPropertyScopeInput = 'inpt',
  kAudioObjectPropertyScopeOutput = 'outp',
};
enum : AudioObjectPropertyElement {
  kAudioObjectPropertyElementMain __attribute__((availability(macos, introduced = 12.0))) = 0,
};

// Properties every object may have.
enum : AudioObjectPropertySelector { kAudioObjectPropertyName = 'lnam' };

#ifdef __cplusplus
}
#endif

#endif
