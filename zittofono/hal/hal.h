// Hal: the hardware layer as the engine sees it. Two implementations:
// CoreAudioHal (the platform) and FintoHal (the fake Mac).
//
// REQUIRES: called from one thread at a time (the engine's serial queue).
#ifndef ZITTOFONO_HAL_HAL_H_
#define ZITTOFONO_HAL_HAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hal/dispositivo.h"

namespace zittofono {

class Hal {
 public:
  Hal() = default;
  Hal(const Hal&) = delete;
  Hal& operator=(const Hal&) = delete;
  virtual ~Hal() = default;

  // The current input devices, read afresh on every call, in an order that
  // stays stable while nothing changes. Devices without a readable uid are
  // left out.
  virtual std::vector<Dispositivo> dispositivi() = 0;

  // Sets the input mute of the listed elements of device `uid` to `muto`.
  // False when no such device exists now (or it cannot be muted). True does
  // not promise the device obeyed: read it back with leggi. An empty element
  // list is true with nothing done.
  [[nodiscard]] virtual bool imposta(const std::string& uid,
                                     const std::vector<std::uint32_t>& elementi, bool muto) = 0;

  // Reads back the input mute of the listed elements: absent when the device
  // does not exist now or an element cannot be read; else true only when
  // every listed element is muted (an empty list reads as true).
  [[nodiscard]] virtual std::optional<bool> leggi(const std::string& uid,
                                                  const std::vector<std::uint32_t>& elementi) = 0;
};

}  // namespace zittofono

#endif  // ZITTOFONO_HAL_HAL_H_
