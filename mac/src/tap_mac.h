// Process taps on a Mac: a TapDescription turned into a CATapDescription
// and handed to Core Audio. Plain C++ on the outside so that the audio side
// (a C++ file) can call it without Objective-C.
//
// Taps exist from macOS 14.2 on. On an older system both calls return
// kAudioHardwareUnsupportedOperationError ('unop') without touching Core
// Audio, so that a program built for 13.0 still loads and runs its own
// version check there.
#ifndef MAC_SRC_TAP_MAC_H_
#define MAC_SRC_TAP_MAC_H_

#include "piattaforma/audio.h"

namespace mac {

// Creates the tap; *tap receives its id on success. kAudio_ParamError (-50)
// when the name or UUID is not usable text, the UUID is not in 8-4-4-4-12
// form, or the mute behaviour is not one of CATapMuteBehavior's values.
[[nodiscard]] piattaforma::OSStatus CreaTapDiProcessi(const piattaforma::TapDescription& descrizione,
                                                      piattaforma::AudioObjectID* tap) noexcept;

[[nodiscard]] piattaforma::OSStatus DistruggiTapDiProcessi(piattaforma::AudioObjectID tap) noexcept;

}  // namespace mac

#endif  // MAC_SRC_TAP_MAC_H_
