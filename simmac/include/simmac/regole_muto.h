// What the system and other apps do to input mutes behind a program's back,
// as real Macs are reported to do, each off unless a test or macsim asks:
//
// - azzeraMutoIntegrato: the built-in microphone's mute is cleared by the
//   system about 1 s after a client starts using it, and set again about
//   4 s after the last client let it go (only when the system itself had
//   cleared it during that use).
// - smutaOgni: an outside writer (a meeting app) sets a device's input mute
//   to 0 every so many seconds.
//
// The rules are a function of the state and the time, so every process that
// reads the shared Mac sees the same mutes at the same moment without any
// process running them: a read applies them to its own copy, a write applies
// them to the state first (so a mute written after an outside unmute stays)
// and stores what they did. Times are the monotonic clock of the Mac's IO
// cycles (OrologioCicli), which tests replace to move time without sleeping.
#ifndef SIMMAC_REGOLE_MUTO_H_
#define SIMMAC_REGOLE_MUTO_H_

#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "piattaforma/audio.h"

namespace simmac {

inline constexpr std::int64_t kAzzeraDopoNs = 1'000'000'000;    // after the use starts
inline constexpr std::int64_t kRipristinaDopoNs = 4'000'000'000; // after the release

// What the system remembers about one built-in microphone.
struct SimUsoIntegrato {
  bool inUso = false;             // in use, as last seen
  std::int64_t dalNs = 0;         // since when (in use or not)
  bool azzeramentoFatto = false;  // this use's clear has come
  bool daRipristinare = false;    // the system cleared a mute it will set again
  bool operator==(const SimUsoIntegrato&) const = default;
};

// An outside writer that unmutes a device every `periodoNs`, first one
// period after `inizioNs`.
struct SimSmutaOgni {
  piattaforma::AudioObjectID dispositivo = 0;
  std::int64_t periodoNs = 0;
  std::int64_t inizioNs = 0;
  std::uint64_t scritture = 0;  // writes already made
  bool operator==(const SimSmutaOgni&) const = default;
};

struct SimRegoleMuto {
  bool azzeraMutoIntegrato = false;
  std::map<piattaforma::AudioObjectID, SimUsoIntegrato> integrati;  // by device id
  std::vector<SimSmutaOgni> smutaOgni;                  // one per device at most
  bool operator==(const SimRegoleMuto&) const = default;
};

struct StatoAudioMac;

// Whether some rule is on, so that the state read now may differ from the
// state read a moment ago without anyone writing.
[[nodiscard]] bool RegoleMutoAttive(const StatoAudioMac& stato);

// Brings the state to `adessoNs`: notes devices that started or stopped
// being used since the last call, and makes every clear, re-set and outside
// unmute that fell due. Calling it again with the same time changes nothing.
void ApplicaRegoleMuto(StatoAudioMac& stato, std::int64_t adessoNs);

// Sets (replacing any earlier one) or removes the outside writer of a
// device.
void ImpostaSmutaOgni(StatoAudioMac& stato, piattaforma::AudioObjectID dispositivo,
                      std::int64_t periodoNs, std::int64_t adessoNs);
void TogliSmutaOgni(StatoAudioMac& stato, piattaforma::AudioObjectID dispositivo);

// The "regoleMuto" member of the audio state's JSON form; the member is left
// out while every rule is off. RegoleMutoDaJson throws on malformed input.
[[nodiscard]] bool RegoleMutoPredefinite(const SimRegoleMuto& regole);
nlohmann::json RegoleMutoInJson(const SimRegoleMuto& regole);
SimRegoleMuto RegoleMutoDaJson(const nlohmann::json& j);

}  // namespace simmac

#endif  // SIMMAC_REGOLE_MUTO_H_
