/*
 * Implements the macsim verbs for the accessibility side: the simulated Zoom model, the
 * accessibility permission flags, and a dump of the "ax" member. Each handler checks its arguments
 * first. Misuse returns 64 through Uso, and a storage failure or a missing Zoom returns 1 through
 * Errore. Changes go through StatoCondiviso::Aggiorna with a callback that edits the JSON
 * document. VerbiAx hands main the table of names, help texts and handlers that it dispatches on.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simmac/ax_zoom.h"
#include "macsim/strumento.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Prints the "macsim:" message on stderr and yields exit code 1.
int Errore(const std::string& testo) {
  std::fprintf(stderr, "macsim: %s\n", testo.c_str());
  return 1;
}

// Yields 64, the same code main uses for bad invocations.
int Uso(const std::string& uso) {
  std::fprintf(stderr, "uso: macsim %s\n", uso.c_str());
  return 64;
}

// The whole string must parse as a number from 0 to 3600 inclusive. !(v >= 0) also rejects NaN.
// The empty check is needed because strtod on "" leaves fine at the terminator. For example, "2.5"
// gives 2.5, while "2s" and "-1" give nullopt.
std::optional<double> Secondi(const std::string& testo) {
  char* fine = nullptr;
  double v = std::strtod(testo.c_str(), &fine);
  if (testo.empty() || *fine != '\0' || !(v >= 0) || v > 3600) return std::nullopt;
  return v;
}

// Changes Zoom's model under the lock; fails when Zoom is not running.
int CambiaZoom(StatoCondiviso& stato, const std::function<void(ZoomSimulato&)>& cambia) {
  // Tells "Zoom not running" apart from a storage error. In that case the callback returns false
  // without writing the model back.
  bool assente = false;
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    std::optional<ZoomSimulato> z = LeggiZoom(doc);
    if (!z) {
      assente = true;
      return false;
    }
    cambia(*z);
    ScriviZoom(doc, z);
    return true;
  });
  // A storage error is reported first; only a clean update that found no Zoom gets the
  // "avvia-zoom" hint.
  if (errore) return Errore(*errore);
  if (assente) return Errore("Zoom non è avviato (usa avvia-zoom)");
  return 0;
}

// Starts from a default model plus the options, in any order, and replaces any previous Zoom. For
// example, "en --pid 321" sets the language and pid. A later language word overrides an earlier
// one. A "--pid" with no value falls through to the usage branch.
int AvviaZoom(StatoCondiviso& stato, const std::vector<std::string>& args) {
  ZoomSimulato z;
  for (size_t i = 0; i < args.size(); ++i) {
    if (auto l = LinguaDaParola(args[i])) {
      z.lingua = *l;
    } else if (args[i] == "fuori-riunione") {
      z.inRiunione = false;
    } else if (args[i] == "--pid" && i + 1 < args.size()) {
      char* fine = nullptr;
      long pid = std::strtol(args[++i].c_str(), &fine, 10);
      // The pid must be fully numeric and in 1..0x7fffffff. An empty value parses as 0 and is
      // rejected.
      if (*fine != '\0' || pid <= 0 || pid > 0x7fffffff) return Errore("pid non valido: " + args[i]);
      z.pid = static_cast<AxPid>(pid);
    } else {
      return Uso("avvia-zoom [it|en] [fuori-riunione] [--pid N]");
    }
  }
  // Written only after every argument parsed, so a bad argument leaves the state untouched.
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    ScriviZoom(doc, z);
    return true;
  });
  return errore ? Errore(*errore) : 0;
}

int ChiudiZoom(StatoCondiviso& stato, const std::vector<std::string>& args) {
  if (!args.empty()) return Uso("chiudi-zoom");
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    // Writing nullopt removes the model, so later Zoom verbs answer "not started".
    ScriviZoom(doc, std::nullopt);
    return true;
  });
  return errore ? Errore(*errore) : 0;
}

int AudioZoom(StatoCondiviso& stato, const std::vector<std::string>& args) {
  const std::string uso = "audio-zoom attivo|muto|disabilitato|nessuno [it|en]";
  if (args.empty() || args.size() > 2) return Uso(uso);
  auto audio = AudioDaParola(args[0]);
  std::optional<ZoomSimulato::Lingua> lingua;
  if (args.size() == 2) lingua = LinguaDaParola(args[1]);
  // Both words are validated before CambiaZoom, so a bad word changes nothing.
  if (!audio || (args.size() == 2 && !lingua)) return Uso(uso);
  return CambiaZoom(stato, [&](ZoomSimulato& z) {
    z.audio = *audio;
    // Setting the audio item also puts Zoom back into a meeting.
    z.inRiunione = true;
    if (lingua) z.lingua = *lingua;
  });
}

int SchedeZoom(StatoCondiviso& stato, const std::vector<std::string>& args) {
  // Replaces the whole tile list with the arguments. With no arguments, the list is emptied.
  return CambiaZoom(stato, [&](ZoomSimulato& z) { z.schede = args; });
}

int RitardoZoom(StatoCondiviso& stato, const std::vector<std::string>& args) {
  const std::string uso = "ritardo-zoom menu|finestra|schede <secondi>";
  if (args.size() != 2) return Uso(uso);
  // Seconds are checked before the element word, so "foo abc" exits 1 for the seconds, not 64.
  auto secondi = Secondi(args[1]);
  if (!secondi) return Errore("secondi non validi: " + args[1]);
  if (args[0] != "menu" && args[0] != "finestra" && args[0] != "schede") return Uso(uso);
  return CambiaZoom(stato, [&](ZoomSimulato& z) {
    (args[0] == "menu" ? z.ritardoMenu : args[0] == "finestra" ? z.ritardoFinestra
                                                                : z.ritardoSchede) = *secondi;
  });
}

int Permesso(StatoCondiviso& stato, const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "concesso" && args[0] != "revocato"))
    return Uso("permesso concesso|revocato");
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    // "concesso" writes true, "revocato" false.
    ScriviAffidabile(doc, args[0] == "concesso");
    return true;
  });
  return errore ? Errore(*errore) : 0;
}

// Trust that reads true while every call is refused: what a Mac does once
// the app was removed from the Accessibility list or re-signed.
int AxRifiutato(StatoCondiviso& stato, const std::vector<std::string>& args) {
  // Both "sì" and the unaccented "si" mean yes. After validation, anything but "no" sets the flag.
  if (args.size() != 1 || (args[0] != "sì" && args[0] != "si" && args[0] != "no"))
    return Uso("ax-rifiutato sì|no");
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    ScriviRifiutato(doc, args[0] != "no");
    return true;
  });
  return errore ? Errore(*errore) : 0;
}

int MostraAx(StatoCondiviso& stato, const std::vector<std::string>& args) {
  if (!args.empty()) return Uso("mostra-ax");
  nlohmann::json doc = stato.Leggi();
  // Prints the "ax" member indented by 2, or {} when the document has none.
  nlohmann::json ax = doc.contains("ax") ? doc["ax"] : nlohmann::json::object();
  std::printf("%s\n", ax.dump(2).c_str());
  return 0;
}

}  // namespace

// The order here is the order in the help text. main appends this table after the audio and
// mute-rule verbs and matches on the exact name.
std::vector<Verbo> VerbiAx() {
  return {
      {"avvia-zoom", "[it|en] [fuori-riunione] [--pid N]: Zoom parte in riunione, audio attivo, nessuna scheda",
       AvviaZoom},
      {"chiudi-zoom", "Zoom si chiude", ChiudiZoom},
      {"audio-zoom", "attivo|muto|disabilitato|nessuno [it|en]: la voce audio del menù Riunione",
       AudioZoom},
      {"schede-zoom", "[descrizione...]: le schede dei partecipanti (testo intero di ognuna)",
       SchedeZoom},
      {"ritardo-zoom", "menu|finestra|schede <secondi>: ogni lettura di quegli elementi tarda",
       RitardoZoom},
      {"permesso", "concesso|revocato: il permesso di accessibilità dei programmi", Permesso},
      {"ax-rifiutato",
       "sì|no: AXIsProcessTrusted dice sì ma ogni chiamata sugli elementi delle applicazioni "
       "fallisce con kAXErrorAPIDisabled (app tolta dall'elenco Accessibilità o rifirmata)",
       AxRifiutato},
      {"mostra-ax", "stampa il lato accessibilità dello stato", MostraAx},
  };
}

}  // namespace simmac
