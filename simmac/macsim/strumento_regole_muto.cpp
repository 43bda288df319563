// The verbs that stage what the system and other apps do to input mutes
// (simmac/regole_muto.h), and their lines in `macsim mostra`.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "macsim/strumento.h"
#include "macsim/strumento_audio.h"
#include "simmac/orologio_cicli.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

using strumento::kUso;
using strumento::ModificaAudio;
using Argomenti = std::vector<std::string>;
using Esito = std::optional<std::string>;

namespace {

// Inclusive bounds for smuta-ogni periods, in seconds.
constexpr double kPeriodoMinimo = 0.05;   // seconds
constexpr double kPeriodoMassimo = 3600;

// Accepts "sì" or the unaccented "si" for yes; any other word yields nullopt, which callers turn
// into a usage error.
std::optional<bool> SiNo(const std::string& s) {
  if (s == "sì" || s == "si") return true;
  if (s == "no") return false;
  return std::nullopt;
}

int AzzeraMutoIntegrato(StatoCondiviso& stato, const Argomenti& a) {
  const auto v = a.size() == 1 ? SiNo(a[0]) : std::nullopt;
  if (!v) return strumento::Errore(kUso, "uso: azzera-muto-integrato sì|no");
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    s.regoleMuto.azzeraMutoIntegrato = *v;
    return std::nullopt;
  });
}

// "no" removes the device's rule. Anything else must parse completely within 0.05..3600 before the
// state is touched.
int SmutaOgni(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() != 2) return strumento::Errore(kUso, "uso: smuta-ogni <dispositivo> <secondi>|no");
  std::optional<double> secondi;
  if (a[1] != "no") {
    char* fine = nullptr;
    const double v = std::strtod(a[1].c_str(), &fine);
    if (a[1].empty() || *fine != '\0' || !(v >= kPeriodoMinimo && v <= kPeriodoMassimo))
      return strumento::Errore(kUso, "secondi non validi: " + a[1] + " (da 0.05 a 3600, oppure no)");
    secondi = v;
  }
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    std::string errore;
    // The device fragment is resolved inside the update against the current state, so errors like
    // an ambiguous or unknown name reach the exit code as 1.
    const SimDispositivo* d = strumento::TrovaDispositivo(s, a[0], &errore);
    if (!d) return errore;
    if (!secondi) {
      TogliSmutaOgni(s, d->id);
      return std::nullopt;
    }
    // Checked only when setting a rule, so removal still works on a device without input mutes.
    if (d->mutiIngresso.empty()) return "«" + d->name.value_or(d->uid) + "» non ha muto d'ingresso";
    // Example: 2.5 s becomes 2'500'000'000 ns. The current monotonic time is passed along as the
    // rule's reference instant.
    ImpostaSmutaOgni(s, d->id, static_cast<std::int64_t>(*secondi * 1e9),
                     OrologioCicliMonotono()->AdessoNs());
    return std::nullopt;
  });
}

}  // namespace

namespace strumento {

// Produces one line per active rule for "macsim mostra", with the period shown to two decimals
// (2'500'000'000 ns prints "2.50 s"). No rules gives an empty string.
std::string TestoRegoleMuto(const StatoAudioMac& s) {
  std::string testo;
  if (s.regoleMuto.azzeraMutoIntegrato)
    testo += "il sistema toglie il muto del microfono integrato in uso (azzera-muto-integrato)\n";
  for (const auto& o : s.regoleMuto.smutaOgni) {
    char riga[160];
    std::snprintf(riga, sizeof riga, "un'app toglie il muto di %u ogni %.2f s (smuta-ogni)\n",
                  o.dispositivo, static_cast<double>(o.periodoNs) / 1e9);
    testo += riga;
  }
  return testo;
}

}  // namespace strumento

std::vector<Verbo> VerbiRegoleMuto() {
  return {
      {"azzera-muto-integrato",
       "sì|no  il sistema toglie il muto del microfono integrato ~1 s dopo che un client lo usa, "
       "e lo rimette ~4 s dopo il rilascio",
       AzzeraMutoIntegrato},
      {"smuta-ogni",
       "<dispositivo> <secondi>|no  un'app (una riunione) toglie il muto d'ingresso del "
       "dispositivo ogni tanti secondi",
       SmutaOgni},
  };
}

}  // namespace simmac
