// Declarations for the Mac-target compile check only (see ../README.md).
// Process taps: created from a CATapDescription, destroyed by id. They exist
// from macOS 14.2 on; the availability attribute makes the check's
// -Werror=unguarded-availability refuse a call that no @available guards.
#ifndef ZIMBRANO_DICHIARAZIONI_AUDIOHARDWARETAPPING_H_
#define ZIMBRANO_DICHIARAZIONI_AUDIOHARDWARETAPPING_H_

#include <CoreAudio/AudioHardwareBase.h>

#ifdef __OBJC__
@class CATapDescription;
#else
typedef struct objc_object CATapDescription;
#endif

#ifdef __cplusplus
extern "C" {
#endif

OSStatus AudioHardwareCreateProcessTap(CATapDescription* inDescription, AudioObjectID* outTapID)
    __attribute__((availability(macos, introduced = 14.2)));
OSStatus AudioHardwareDestroyProcessTap(AudioObjectID inTapID)
    __attribute__((availability(macos, introduced = 14.2)));

#ifdef __cplusplus
}
#endif

#endif
