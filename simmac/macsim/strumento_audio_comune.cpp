/*
 * Reads and rewrites the simulated Mac's audio state, kept under the "audio" key of the shared
 * state folder, and resolves a user's device reference to a device in it. LeggiAudio and
 * ModificaAudio both parse that key with StatoDaJson and apply the mute rules at the current
 * monotonic time before handing the state on. ModificaAudio does this inside the folder's update
 * callback, so reading, changing and storing happen as one step. Failures are printed with the
 * tool prefix and become exit codes.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "macsim/strumento_audio.h"
#include "simmac/orologio_cicli.h"

namespace simmac::strumento {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

// Returning `codice` lets callers report and exit in a single `return Errore(...)`.
int Errore(int codice, const std::string& testo) {
  std::fprintf(stderr, "macsim: %s\n", testo.c_str());
  return codice;
}

std::optional<StatoAudioMac> LeggiAudio(StatoCondiviso& stato) {
  nlohmann::json doc = stato.Leggi();
  auto it = doc.find("audio");
  if (it == doc.end()) {
    Errore(kFallito,
           "nessun Mac simulato in " + stato.cartella() + ": usa 'macsim crea <scenario>'");
    return std::nullopt;
  }
  std::string errore;
  auto s = StatoDaJson(*it, &errore);
  if (!s) {
    Errore(kFallito, "stato audio illeggibile: " + errore);
    return s;
  }
  // The mutes as programs see them now, after what others did to them.
  ApplicaRegoleMuto(*s, OrologioCicliMonotono()->AdessoNs());
  return s;
}

int ModificaAudio(StatoCondiviso& stato,
                  const std::function<std::optional<std::string>(StatoAudioMac&)>& modifica) {
  std::optional<std::string> problema;
  // Returning false from the callback leaves the document unwritten, so `problema` carries the
  // reason out; `scrittura` holds only a failed write.
  auto scrittura = stato.Aggiorna([&](nlohmann::json& doc) {
    auto it = doc.find("audio");
    if (it == doc.end()) {
      problema = "nessun Mac simulato in " + stato.cartella() + ": usa 'macsim crea <scenario>'";
      return false;
    }
    std::string errore;
    auto s = StatoDaJson(*it, &errore);
    if (!s) {
      problema = "stato audio illeggibile: " + errore;
      return false;
    }
    // As every writer of the shared Mac does: what others did to the mutes
    // up to now comes first, and a change of use made here counts from now.
    const std::int64_t adesso = OrologioCicliMonotono()->AdessoNs();
    ApplicaRegoleMuto(*s, adesso);
    problema = modifica(*s);
    if (problema) return false;
    // The same `adesso` is used again so the rules also see what `modifica` just changed before it
    // is stored.
    ApplicaRegoleMuto(*s, adesso);
    doc["audio"] = *s;
    return true;
  });
  // A write failure is reported ahead of any `problema` text.
  if (scrittura) return Errore(kFallito, "scrittura dello stato fallita: " + *scrittura);
  if (problema) return Errore(kFallito, *problema);
  return kFatto;
}

namespace {
std::string Minuscolo(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

// The exact pass returns the first device matching by decimal id, non-empty UID or full name. The
// fragment pass runs only if none matched, and an empty `ref` never matches there. For example,
// "mic" against "MicroUSB" and "Mic interno" finds two devices and fails.
SimDispositivo* TrovaDispositivo(StatoAudioMac& s, const std::string& ref, std::string* errore) {
  for (auto& d : s.dispositivi) {
    if (std::to_string(d.id) == ref || (!d.uid.empty() && d.uid == ref) || (d.name && *d.name == ref)) {
      return &d;
    }
  }
  std::vector<SimDispositivo*> trovato;
  for (auto& d : s.dispositivi) {
    if (!ref.empty() && d.name && Minuscolo(*d.name).find(Minuscolo(ref)) != std::string::npos) {
      trovato.push_back(&d);
    }
  }
  if (trovato.size() == 1) return trovato[0];
  // `errore` may be null when the caller does not need the reason.
  if (errore) {
    *errore = trovato.empty() ? "nessun dispositivo '" + ref + "'"
                           : "'" + ref + "' indica più dispositivi: usa l'id o l'uid";
  }
  return nullptr;
}

}  // namespace simmac::strumento
