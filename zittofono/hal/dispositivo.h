// The engine's view of one input device, and the two pure rules that every
// hardware layer shares.
//
// A Dispositivo is a snapshot: a hardware layer builds a fresh list on every
// listing and never caches it. The record has no behaviour; build it with all
// eight values in declaration order.
#ifndef ZITTOFONO_HAL_DISPOSITIVO_H_
#define ZITTOFONO_HAL_DISPOSITIVO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zittofono {

struct Dispositivo {
  std::string uid = {};   // persistent unique id: the key of the journal and of Hal
  std::string nome = {};  // name shown to the user (the uid when the system has none)
  bool vero = false;  // a real microphone (see MicrofonoVero); only these are muted or block
  // Elements whose input mute the Mac may set: {0} for the whole device or
  // the input channels 1..n. Absent when the device cannot be muted.
  std::optional<std::vector<std::uint32_t>> elementi = std::nullopt;
  // True only when every element is muted; absent when `elementi` is absent
  // or the state could not be read. Never treat absent as muted.
  std::optional<bool> muto = std::nullopt;
  bool predefinito = false;  // default input, or an active sub-device of it
  bool inAscolto = false;    // some process captures from it (the host app too)
  bool inAscoltoDaAltri = false;  // some process other than the host app does

  bool operator==(const Dispositivo&) const = default;
};

// Transport types that never make a device real, as four-character codes.
inline constexpr std::uint32_t kTrasportoAggregatoAutomatico = 0x66677270;  // 'fgrp'
inline constexpr std::uint32_t kTrasportoAggregato = 0x67727570;            // 'grup'
inline constexpr std::uint32_t kTrasportoVirtuale = 0x76697274;             // 'virt'

// Whether a device counts as a real microphone. `trasporto` is the transport
// type (absent or 0 when unknown). Aggregates and virtual devices are never
// real; a known transport always is; an unknown one only while the device is
// the default input or in use.
bool MicrofonoVero(std::optional<std::uint32_t> trasporto, bool predefinito, bool inAscolto);

// Whether per-process listening information is unusable and a layer must
// fall back to the device-wide is-running flag for both listening fields.
// `processi`: process objects listed; `conIsRunningInput`: how many of them
// answered the is-running-input property.
bool serveRipiegoAscolto(std::int64_t processi, std::int64_t conIsRunningInput);

}  // namespace zittofono

#endif  // ZITTOFONO_HAL_DISPOSITIVO_H_
