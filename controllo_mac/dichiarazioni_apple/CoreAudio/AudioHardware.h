// Declarations for the Mac-target compile check only (see ../README.md).
// Core Audio's hardware calls: property access and listeners on audio
// objects, the system object and its properties, devices, aggregate
// devices, IO procs, process objects and taps (their properties; the tap
// calls are in AudioHardwareTapping.h).
#ifndef ZIMBRANO_DICHIARAZIONI_AUDIOHARDWARE_H_
#define ZIMBRANO_DICHIARAZIONI_AUDIOHARDWARE_H_

#include <CoreAudio/AudioHardwareBase.h>
#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

#ifdef __cplusplus
extern "C" {
#endif

// The system object: CF_ENUM(int), an int enumerator, not an AudioObjectID.
enum : int { kAudioObjectSystemObject = 1 };

// System object properties.
enum : AudioObjectPropertySelector {
  kAudioHardwarePropertyDevices = 'dev#',
  kAudioHardwarePropertyDefaultInputDevice = 'dIn ',
  kAudioHardwarePropertyDefaultOutputDevice = 'dOut',
  kAudioHardwarePropertyProcessObjectList = 'prs#',
};

// Device properties.
enum : AudioObjectPropertySelector {
  kAudioDevicePropertyDeviceUID = 'uid ',
  kAudioDevicePropertyTransportType = 'tran',
  kAudioDevicePropertyDeviceIsRunningSomewhere = 'gone',
  kAudioDevicePropertyStreams = 'stm#',
  kAudioDevicePropertyNominalSampleRate = 'nsrt',
  kAudioDevicePropertyStreamConfiguration = 'slay',
  kAudioDevicePropertyBufferFrameSize = 'fsiz',
  kAudioDevicePropertyMute = 'mute',
  kAudioDevicePropertyIOProcStreamUsage = 'suse',
};

// Transport types.
enum : UInt32 {
  kAudioDeviceTransportTypeBuiltIn = 'bltn',
  kAudioDeviceTransportTypeAggregate = 'grup',
  kAudioDeviceTransportTypeVirtual = 'virt',
  kAudioDeviceTransportTypeUSB = 'usb ',
  kAudioDeviceTransportTypeBluetooth = 'blue',
  kAudioDeviceTransportTypeAutoAggregate = 'fgrp',
};

// Aggregate device properties.
enum : AudioObjectPropertySelector { kAudioAggregateDevicePropertyActiveSubDeviceList = 'agrp' };

// Process object properties.
enum : AudioObjectPropertySelector {
  kAudioProcessPropertyPID = 'ppid',
  kAudioProcessPropertyBundleID = 'pbid',
  kAudioProcessPropertyDevices = 'pdv#',
  kAudioProcessPropertyIsRunningInput = 'piri',
};

// Tap properties.
enum : AudioObjectPropertySelector {
  kAudioTapPropertyUID = 'tuid',
  kAudioTapPropertyFormat = 'tfmt',
};

// Property access.
Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress);
OSStatus AudioObjectIsPropertySettable(AudioObjectID inObjectID,
                                       const AudioObjectPropertyAddress* inAddress,
                                       Boolean* outIsSettable);
OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID,
                                        const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize, const void* inQualifierData,
                                        UInt32* outDataSize);
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32* ioDataSize, void* outData);
OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32 inDataSize, const void* inData);

// Listeners as blocks, run on the given dispatch queue.
typedef void (^AudioObjectPropertyListenerBlock)(UInt32 inNumberAddresses,
                                                 const AudioObjectPropertyAddress* inAddresses);
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID,
                                             const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener);

// Aggregate devices, described by a dictionary.
OSStatus AudioHardwareCreateAggregateDevice(CFDictionaryRef inDescription,
                                            AudioObjectID* outDeviceID);
OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID inDeviceID);

// IO procs. An IO proc id stands for a proc and its client data; it has the
// proc's own function type.
typedef OSStatus (*AudioDeviceIOProc)(AudioObjectID inDevice, const AudioTimeStamp* inNow,
                                      const AudioBufferList* inInputData,
                                      const AudioTimeStamp* inInputTime,
                                      AudioBufferList* outOutputData,
                                      const AudioTimeStamp* inOutputTime, void* inClientData);
typedef AudioDeviceIOProc AudioDeviceIOProcID;
// Which of a device's streams one IO proc uses (kAudioDevicePropertyIOProcStreamUsage):
// mNumberStreams flags follow the count.
struct AudioHardwareIOProcStreamUsage {
  void* mIOProc;
  UInt32 mNumberStreams;
  UInt32 mStreamIsOn[1];
};
typedef struct AudioHardwareIOProcStreamUsage AudioHardwareIOProcStreamUsage;
OSStatus AudioDeviceCreateIOProcID(AudioObjectID inDevice, AudioDeviceIOProc inProc,
                                   void* inClientData, AudioDeviceIOProcID* outIOProcID);
OSStatus AudioDeviceDestroyIOProcID(AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID);
OSStatus AudioDeviceStart(AudioObjectID inDevice, AudioDeviceIOProcID inProcID);
OSStatus AudioDeviceStop(AudioObjectID inDevice, AudioDeviceIOProcID inProcID);

#ifdef __cplusplus
}
#endif

#endif
