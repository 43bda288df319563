// Declarations for the Mac-target compile check only (see ../README.md).
// The Core Audio umbrella: types, the object model and the hardware calls.
// The tap calls and the tap description have headers of their own, as in
// the SDK (AudioHardwareTapping.h, CATapDescription.h).
#ifndef ZIMBRANO_DICHIARAZIONI_COREAUDIO_H_
#define ZIMBRANO_DICHIARAZIONI_COREAUDIO_H_

#include <CoreAudioTypes/CoreAudioTypes.h>
#include <CoreAudio/AudioHardwareBase.h>
#include <CoreAudio/AudioHardware.h>

#endif
