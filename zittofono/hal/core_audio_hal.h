// CoreAudioHal: the Hal over the platform's audio object model.
//
// It keeps no state between calls: every listing asks the system again, and
// `imposta` / `leggi` look the device id up from its UID each time, so a
// device that was unplugged and plugged back (with a new id) is still found.
// A device is muted as a whole (element 0) when the system allows it, else
// channel by channel when every input channel allows it, else not at all: it
// is never half muted.
//
// Every platform failure becomes an absent value, an empty list or false;
// nothing is logged and nothing throws.
//
// REQUIRES: called from one thread at a time (the frame's serial queue). The
// Audio object must outlive the layer.
#ifndef ZITTOFONO_HAL_CORE_AUDIO_HAL_H_
#define ZITTOFONO_HAL_CORE_AUDIO_HAL_H_

#include <memory>
#include <string_view>

#include "hal/hal.h"

namespace piattaforma {
class Audio;
}

namespace zittofono {

// The host app's bundle id: its own capturing does not count as another
// app's.
inline constexpr std::string_view kBundleApp = "com.zimbrano.devur";

std::unique_ptr<Hal> NuovoCoreAudioHal(piattaforma::Audio& audio);

}  // namespace zittofono

#endif  // ZITTOFONO_HAL_CORE_AUDIO_HAL_H_
