// Helpers shared by the audio verbs of macsim.
#ifndef SIMMAC_MACSIM_STRUMENTO_AUDIO_H_
#define SIMMAC_MACSIM_STRUMENTO_AUDIO_H_

#include <functional>
#include <optional>
#include <string>

#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

namespace simmac::strumento {

// Exit codes of the tool.
constexpr int kFatto = 0;
constexpr int kFallito = 1;   // the state cannot be read or written, or names nothing
constexpr int kUso = 64;      // wrong arguments

// Prints "macsim: <text>" on standard error and returns `codice`.
int Errore(int codice, const std::string& testo);

// Reads the audio state; absent (with the error printed) when the folder
// holds none or it is malformed.
[[nodiscard]] std::optional<StatoAudioMac> LeggiAudio(StatoCondiviso& stato);

// Changes the audio state under the folder's lock. `modifica` returns an
// error text, or nothing when done; on an error nothing is written.
[[nodiscard]] int ModificaAudio(
    StatoCondiviso& stato,
    const std::function<std::optional<std::string>(StatoAudioMac&)>& modifica);

// A device named by id, UID, exact name, or a fragment of the name that
// matches one device only (case-insensitive). Error text when none or
// several.
SimDispositivo* TrovaDispositivo(StatoAudioMac& s, const std::string& ref, std::string* errore);

// The table of `macsim mostra`.
std::string Tabella(const StatoAudioMac& s);
// Its lines on what others do to input mutes; empty while nothing is staged.
std::string TestoRegoleMuto(const StatoAudioMac& s);

}  // namespace simmac::strumento

#endif  // SIMMAC_MACSIM_STRUMENTO_AUDIO_H_
