// Process taps over Core Audio's tapping calls (macOS 14.2 and later),
// guarded so that this file also runs, and refuses, on 13.x.
#import <Foundation/Foundation.h>

#include <CoreAudio/AudioHardwareTapping.h>
#include <CoreAudio/CATapDescription.h>
#include <CoreAudio/CoreAudio.h>

#include <vector>

#include "tap_mac.h"

namespace mac {
namespace {

using piattaforma::AudioObjectID;
using piattaforma::OSStatus;

// The tapped processes as Core Audio wants them: process object ids in
// NSNumbers.
NSArray<NSNumber*>* Processi(const std::vector<AudioObjectID>& ids) {
  NSMutableArray<NSNumber*>* processi = [NSMutableArray arrayWithCapacity:ids.size()];
  for (const AudioObjectID id : ids) [processi addObject:[NSNumber numberWithUnsignedInt:id]];
  return processi;
}

__attribute__((availability(macos, introduced = 14.2)))
OSStatus CreaConDescrizione(const piattaforma::TapDescription& d, AudioObjectID* tap) {
  if (d.muteBehavior < CATapUnmuted || d.muteBehavior > CATapMutedWhenTapped) {
    return kAudio_ParamError;
  }
  // stringWithUTF8String: gives nil for bytes that are not UTF-8, and
  // initWithUUIDString: for text that is not a UUID.
  NSString* nome = [NSString stringWithUTF8String:d.name.c_str()];
  NSString* testoUuid = [NSString stringWithUTF8String:d.uuid.c_str()];
  if (nome == nil || testoUuid == nil) return kAudio_ParamError;
  NSUUID* uuid = [[NSUUID alloc] initWithUUIDString:testoUuid];
  if (uuid == nil) return kAudio_ParamError;

  // A global tap mixes every process but the listed ones to stereo; the
  // other kind mixes only the listed ones.
  NSArray<NSNumber*>* processi = Processi(d.excludedProcesses);
  CATapDescription* descrizione =
      d.stereoGlobal ? [[CATapDescription alloc] initStereoGlobalTapButExcludeProcesses:processi]
                     : [[CATapDescription alloc] initStereoMixdownOfProcesses:processi];
  if (descrizione == nil) return kAudioHardwareUnspecifiedError;
  descrizione.name = nome;
  descrizione.UUID = uuid;  // the caller names the tap in the aggregate by this UUID
  descrizione.privateTap = d.isPrivate ? YES : NO;
  descrizione.muteBehavior = static_cast<CATapMuteBehavior>(d.muteBehavior);

  AudioObjectID creato = kAudioObjectUnknown;
  const OSStatus stato = AudioHardwareCreateProcessTap(descrizione, &creato);
  if (stato == kAudioHardwareNoError) *tap = creato;
  return stato;
}

}  // namespace

OSStatus CreaTapDiProcessi(const piattaforma::TapDescription& descrizione,
                           AudioObjectID* tap) noexcept {
  if (tap == nullptr) return kAudioHardwareIllegalOperationError;
  if (@available(macOS 14.2, *)) {
    try {
      @autoreleasepool {
        return CreaConDescrizione(descrizione, tap);
      }
    } catch (...) {
      // Nothing leaves this boundary as an exception.
      return kAudioHardwareUnspecifiedError;
    }
  }
  // Before 14.2 there are no taps: the operation is not supported here.
  return kAudioHardwareUnsupportedOperationError;
}

OSStatus DistruggiTapDiProcessi(AudioObjectID tap) noexcept {
  if (@available(macOS 14.2, *)) {
    return AudioHardwareDestroyProcessTap(tap);
  }
  return kAudioHardwareUnsupportedOperationError;
}

}  // namespace mac
