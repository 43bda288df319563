// How one process sees the shared Mac's audio state: parsed from the state
// document, without the objects of dead owners, without the private
// aggregate devices of other processes, with what others did to the mutes
// by now (simmac/regole_muto.h).
#ifndef SIMMAC_CONDIVISO_VISTA_AUDIO_H_
#define SIMMAC_CONDIVISO_VISTA_AUDIO_H_

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "simmac/stato_audio.h"

namespace simmac::vista {

// A machine without macOS: no devices, no processes, no version.
StatoAudioMac SenzaMacOS();

// The "audio" member of the document; absent when missing or malformed.
[[nodiscard]] std::optional<StatoAudioMac> MembroAudio(const nlohmann::json& documento);

// The state as process `pidProprio` sees it at `adessoNs`.
StatoAudioMac PerProcesso(StatoAudioMac stato, std::int32_t pidProprio, std::int64_t adessoNs);

// True when the state seen may change with time alone, with nobody writing.
bool CambiaColTempo(const StatoAudioMac& stato);

// True when some object of `stato` belongs to a process other than `pidProprio`
// that is no longer alive.
bool HaProprietariMorti(const StatoAudioMac& stato, std::int32_t pidProprio);

}  // namespace simmac::vista

#endif  // SIMMAC_CONDIVISO_VISTA_AUDIO_H_
