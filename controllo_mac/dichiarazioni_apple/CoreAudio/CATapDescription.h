// Declarations for the Mac-target compile check only (see ../README.md).
// CATapDescription: what a process tap captures (which processes, mixed
// how), its name and UUID, whether it is private, and what happens to the
// tapped audio. Availability as documented: the class from macOS 12.0, the
// mute behaviour from 13.0; creating a tap from it needs 14.2
// (AudioHardwareTapping.h).
#ifndef ZIMBRANO_DICHIARAZIONI_CATAPDESCRIPTION_H_
#define ZIMBRANO_DICHIARAZIONI_CATAPDESCRIPTION_H_

#include <Foundation/Foundation.h>

typedef enum CATapMuteBehavior : NSInteger CATapMuteBehavior;
enum __attribute__((availability(macos, introduced = 13.0))) CATapMuteBehavior : NSInteger {
  CATapUnmuted = 0,          // captured, and still played on the device
  CATapMuted = 1,            // captured, not played
  CATapMutedWhenTapped = 2,  // played until a client reads the tap
};

__attribute__((availability(macos, introduced = 12.0)))
@interface CATapDescription : NSObject
- (instancetype)initStereoMixdownOfProcesses:(NSArray<NSNumber*>*)processes;
- (instancetype)initStereoGlobalTapButExcludeProcesses:(NSArray<NSNumber*>*)processes;
@property(atomic, copy, readwrite) NSString* name;
@property(atomic, copy, readwrite) NSArray<NSNumber*>* processes;
// The accessor names are the SDK's own: setPrivate: for privateTap, and
// isMuted for muteBehavior (what an explicit message must name).
@property(atomic, readwrite, getter=isPrivate, setter=setPrivate:) BOOL privateTap;
@property(atomic, readwrite, getter=isMuted, setter=setMuteBehavior:) CATapMuteBehavior muteBehavior;
@property(atomic, copy, readwrite) NSUUID* UUID;
@end

#endif
