// The audio verbs of macsim: create a simulated Mac from a scenario, show it,
// and change its hardware under running programs.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "simmac/mac_in_memoria.h"
#include "simmac/orologio_cicli.h"
#include "macsim/strumento.h"
#include "macsim/strumento_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

using strumento::Errore;
using strumento::kFallito;
using strumento::kFatto;
using strumento::kUso;
using strumento::ModificaAudio;
using Argomenti = std::vector<std::string>;
using Esito = std::optional<std::string>;

namespace {

// Accepts the Italian yes with or without its accent ("sì", "si") as well as "1"/"true", and
// "no"/"0"/"false". Any other word, including an empty one, gives nothing, and each caller turns
// that into its usage message.
std::optional<bool> Booleano(const std::string& s) {
  if (s == "sì" || s == "si" || s == "1" || s == "true") return true;
  if (s == "no" || s == "0" || s == "false") return false;
  return std::nullopt;
}

// Parses the whole text as a base-10 integer inside [min, max]. Empty text, text with trailing
// characters, values outside the range and values beyond long long all give nothing. For example,
// "12x" stops after 2 characters, and "70000" with max 65536 fails the range check.
std::optional<long long> Intero(const std::string& s, long long min, long long max) {
  if (s.empty()) return std::nullopt;
  std::size_t letti = 0;
  long long v = 0;
  try {  // std::stoll reports bad text by throwing
    v = std::stoll(s, &letti, 10);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // `letti` counts the characters std::stoll consumed, so leftovers such as "5 " or "5k" are
  // rejected rather than silently truncated.
  if (letti != s.size() || v < min || v > max) return std::nullopt;
  return v;
}

// The whole text as a number, or nothing; each verb checks its own range.
std::optional<double> Numero(const std::string& s) {
  // std::stod also accepts forms such as "inf", "nan" or hexadecimal text. The callers' own range
  // checks decide whether those are usable.
  std::size_t letti = 0;
  double v = 0;
  try {  // std::stod reports bad text by throwing
    v = std::stod(s, &letti);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // As in Intero, the number must use up the whole argument.
  if (letti != s.size()) return std::nullopt;
  return v;
}

std::optional<double> Reale(const std::string& s) {
  const std::optional<double> v = Numero(s);
  // `!(*v > 0)` rejects zero and negatives, and also NaN, since every comparison with NaN is
  // false.
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

// A status: a four-character code ("nope") or a signed decimal number.
std::optional<OSStatus> Stato(const std::string& s) {
  // Text of exactly four characters is always taken as a four-character code, so FourCCDaTesto
  // cannot fail here. A four-character number such as "1234" is therefore read as a code. Other
  // text must be a decimal number that fits in a 32-bit status.
  if (s.size() == 4) return static_cast<OSStatus>(*FourCCDaTesto(s));
  if (auto v = Intero(s, INT32_MIN, INT32_MAX)) return static_cast<OSStatus>(*v);
  return std::nullopt;
}

// Runs `modifica` on the device named by args[0].
int SuDispositivo(StatoCondiviso& stato, const std::string& ref,
                  const std::function<Esito(StatoAudioMac&, SimDispositivo&)>& modifica) {
  // The device is looked up inside the modification, so `ref` (an id, UID or name) names a device
  // of the state as it is under the lock. A lookup failure becomes the modification's error text.
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    std::string errore;
    SimDispositivo* d = strumento::TrovaDispositivo(s, ref, &errore);
    if (!d) return errore;
    return modifica(s, *d);
  });
}

// Devices that can be plugged in, by short name: those of the full scenario.
std::optional<SimDispositivo> DalCatalogo(const std::string& nome) {
  // Short names map to the device ids of the "completo" scenario (41–47), and the device is copied
  // from that scenario.
  static const std::vector<std::pair<std::string, AudioObjectID>> catalogo = {
      {"microfono", 41}, {"altoparlanti", 42}, {"cuffie", 43}, {"usb", 44},
      {"airpods", 45},   {"zoom", 46},         {"aggregato", 47}};
  // The scenario is rebuilt on every call. Its presence is assumed: "completo" is one of the
  // ready-made scenarios.
  StatoAudioMac completo = *Scenario("completo");
  for (const auto& [n, id] : catalogo) {
    if (n == nome) return *completo.TrovaDispositivo(id);
  }
  return std::nullopt;
}

// Takes exactly one argument, a scenario name. On an unknown name it lists every known scenario in
// the usage error.
int Crea(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() != 1) return Errore(kUso, "uso: crea <scenario>");
  auto s = Scenario(a[0]);
  if (!s) {
    std::string nomi;
    for (const auto& n : NomiScenari()) nomi += " " + n;
    return Errore(kUso, "scenario sconosciuto '" + a[0] + "'; scenari:" + nomi);
  }
  std::error_code ec;
  // The folder and its parents are created first, because Aggiorna writes the state file and its
  // lock inside the folder.
  std::filesystem::create_directories(stato.cartella(), ec);
  if (ec) return Errore(kFallito, "cartella " + stato.cartella() + ": " + ec.message());
  // Only the "audio" member is replaced; other members of the document, such as "ax", are kept.
  auto errore = stato.Aggiorna([&](nlohmann::json& doc) {
    doc["audio"] = *s;  // the accessibility side keeps its member
    return true;
  });
  if (errore) return Errore(kFallito, "scrittura dello stato fallita: " + *errore);
  return kFatto;
}

// Without arguments it prints the table form; with "--json" it prints the state as indented JSON.
// Any other argument is a usage error.
int Mostra(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() > 1 || (a.size() == 1 && a[0] != "--json")) return Errore(kUso, "uso: mostra [--json]");
  // When the state cannot be read as audio, the verb ends with kFallito and prints nothing itself.
  auto s = strumento::LeggiAudio(stato);
  if (!s) return kFallito;
  if (!a.empty()) std::cout << nlohmann::json(*s).dump(2) << "\n";
  else std::cout << strumento::Tabella(*s);
  return kFatto;
}

// Plugs in either a catalogue device by short name or a device written as a JSON object. Inside
// the state update it prints the id the device finally got.
int Collega(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() != 1) return Errore(kUso, "uso: collega <microfono|altoparlanti|cuffie|usb|airpods|zoom|aggregato|{json}>");
  std::optional<SimDispositivo> dispositivo;
  // An argument starting with '{' is taken as JSON. Parsing does not throw (allow_exceptions is
  // false); bad text yields a discarded value.
  if (!a[0].empty() && a[0][0] == '{') {
    nlohmann::json j = nlohmann::json::parse(a[0], nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Errore(kUso, "dispositivo JSON malformato");
    bool idEsplicito = j.contains("id");
    // A device without "id" gets a placeholder so that the full-state parser validates it. The
    // placeholder is reset to 0 below, which means "give it the next free id".
    if (!idEsplicito) j["id"] = 2;  // any valid id: a new one is given below
    std::string errore;
    // Wrapping the device in a one-device state makes it pass exactly the checks that a state
    // file's devices pass.
    auto uno = StatoDaJson({{"devices", {j}}}, &errore);
    if (!uno) return Errore(kUso, "dispositivo JSON malformato: " + errore);
    dispositivo = uno->dispositivi[0];
    if (!idEsplicito) dispositivo->id = 0;
  } else {
    // Catalogue devices always lose their scenario id, so each plug-in takes a fresh one from
    // prossimoIdOggetto.
    dispositivo = DalCatalogo(a[0]);
    if (!dispositivo) return Errore(kUso, "dispositivo sconosciuto '" + a[0] + "'");
    dispositivo->id = 0;
  }
  // The full scenario is kept to translate the catalogue's sub-device ids into UIDs.
  StatoAudioMac completo = *Scenario("completo");
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    SimDispositivo d = *dispositivo;
    // A device whose UID is already present is refused, so one UID is never connected twice.
    if (s.TrovaDispositivoPerUid(d.uid)) return "'" + d.uid + "' è già collegato";
    // An explicit id must be free. An id at or above the counter moves the counter past it, so
    // later taps, aggregates and devices never reuse it. For example, id 1500 with the counter at
    // 1000 sets the counter to 1501.
    if (d.id == 0) d.id = s.prossimoIdOggetto++;  // a device plugged in again gets a new id
    else if (s.TrovaDispositivo(d.id)) return "l'id " + std::to_string(d.id) + " è già usato";
    else if (d.id >= s.prossimoIdOggetto) s.prossimoIdOggetto = d.id + 1;
    // Sub-devices are named by id in the catalogue: find them by UID here.
    std::vector<AudioObjectID> sotto;
    // Each sub-device id is resolved through the scenario's UID when the scenario knows that id,
    // otherwise as an id of the current state. Sub-devices not connected now are dropped. For the
    // catalogue aggregate, 41 and 44 become whatever ids the built-in and USB microphones have
    // here.
    for (AudioObjectID sottoDispositivo : d.activeSubDevices) {
      const SimDispositivo* noto = completo.TrovaDispositivo(sottoDispositivo);
      if (const SimDispositivo* qui =
              noto ? s.TrovaDispositivoPerUid(noto->uid) : s.TrovaDispositivo(sottoDispositivo)) {
        sotto.push_back(qui->id);
      }
    }
    d.activeSubDevices = sotto;
    s.dispositivi.push_back(d);
    std::printf("%u\n", d.id);
    return std::nullopt;
  });
}

// Removes the device named by id, UID or name, together with every reference to it in aggregates'
// sub-device lists and processes' input lists.
int Scollega(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() != 1) return Errore(kUso, "uso: scollega <dispositivo>");
  return SuDispositivo(stato, a[0], [](StatoAudioMac& s, SimDispositivo& d) -> Esito {
    AudioObjectID tolto = d.id;
    std::erase_if(s.dispositivi, [&](const SimDispositivo& x) { return x.id == tolto; });
    for (auto& x : s.dispositivi) std::erase(x.activeSubDevices, tolto);
    for (auto& p : s.processi) std::erase(p.dispositiviIngresso, tolto);
    // As macOS does, the default moves to another device that can take it.
    auto successivo = [&](bool ingresso) -> AudioObjectID {
      // The replacement is the first remaining device, in the system's order, with channels in the
      // needed direction. It is 0 when no such device is left.
      for (const auto& x : s.dispositivi) {
        if ((ingresso ? x.canaliIngresso : x.canaliUscita) > 0) return x.id;
      }
      return 0;
    };
    // Only a default that pointed at the removed device moves; the other default is left as it
    // was.
    if (s.defaultInput == tolto) s.defaultInput = successivo(true);
    if (s.defaultOutput == tolto) s.defaultOutput = successivo(false);
    return std::nullopt;
  });
}

// Sets the default input or output. "nessuno" clears it to 0.
int Predefinito(StatoCondiviso& stato, const Argomenti& a, bool ingresso) {
  if (a.size() != 1) {
    return Errore(kUso, std::string("uso: ") + (ingresso ? "ingresso-predefinito" : "uscita-predefinita") +
                            " <dispositivo|nessuno>");
  }
  // "nessuno" is checked before device lookup, so no device can be named by that word through this
  // verb.
  if (a[0] == "nessuno") {
    return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
      (ingresso ? s.defaultInput : s.defaultOutput) = 0;
      return std::nullopt;
    });
  }
  return SuDispositivo(stato, a[0], [&](StatoAudioMac& s, SimDispositivo& d) -> Esito {
    // A device without channels in that direction cannot become its default. The message names the
    // device by its name, or by its UID when it has none.
    if ((ingresso ? d.canaliIngresso : d.canaliUscita) == 0) {
      return "'" + d.name.value_or(d.uid) + "' non ha canali di " + (ingresso ? "ingresso" : "uscita");
    }
    (ingresso ? s.defaultInput : s.defaultOutput) = d.id;
    return std::nullopt;
  });
}

// muta / smuta <dispositivo> [elemento...]: the mute as the user or another
// app would set it, whatever the device lets programs do.
int Muto(StatoCondiviso& stato, const Argomenti& a, bool muto) {
  // Elements are validated before the state is touched, so a bad element number fails without
  // writing anything.
  if (a.empty()) return Errore(kUso, std::string("uso: ") + (muto ? "muta" : "smuta") + " <dispositivo> [elemento...]");
  std::vector<std::uint32_t> elementi;
  for (std::size_t i = 1; i < a.size(); ++i) {
    auto e = Intero(a[i], 0, UINT32_MAX);
    if (!e) return Errore(kUso, "elemento non valido '" + a[i] + "'");
    elementi.push_back(static_cast<std::uint32_t>(*e));
  }
  // The mute's `impostabile` flag is ignored here: this changes the mute as the user or another
  // app would.
  return SuDispositivo(stato, a[0], [&](StatoAudioMac&, SimDispositivo& d) -> Esito {
    if (d.mutiIngresso.empty()) return "'" + d.name.value_or(d.uid) + "' non ha muto d'ingresso";
    // Without elements, every element that has an input mute gets the value.
    if (elementi.empty()) {
      for (auto& [e, m] : d.mutiIngresso) m.muto = muto;
      return std::nullopt;
    }
    // With elements, each one must already have a mute. The first element without a mute ends the
    // modification with an error.
    for (auto e : elementi) {
      auto it = d.mutiIngresso.find(e);
      if (it == d.mutiIngresso.end()) return "'" + d.name.value_or(d.uid) + "' non ha muto all'elemento " + std::to_string(e);
      it->second.muto = muto;
    }
    return std::nullopt;
  });
}

// Shared form of the yes/no per-device verbs: exactly a device and a yes/no word, with the
// assignment done by `imposta`.
int Segnalino(StatoCondiviso& stato, const Argomenti& a, const char* verbo,
              const std::function<void(StatoAudioMac&, SimDispositivo&, bool)>& imposta) {
  // The size check comes first, so a[1] is read only when it exists. a[0] is used only after a
  // value was parsed.
  std::optional<bool> valore = a.size() == 2 ? Booleano(a[1]) : std::nullopt;
  if (!valore) return Errore(kUso, std::string("uso: ") + verbo + " <dispositivo> sì|no");
  return SuDispositivo(stato, a[0], [&](StatoAudioMac& s, SimDispositivo& d) -> Esito {
    imposta(s, d, *valore);
    return std::nullopt;
  });
}

// muto-impostabile <dispositivo> <elemento> sì|no|via: adds the element's
// mute if missing, sets whether programs may change it, or removes it.
int MutoImpostabile(StatoCondiviso& stato, const Argomenti& a) {
  // Both parses need exactly three arguments. When the element is invalid, the condition below
  // stops before a[2] is read.
  auto e = a.size() == 3 ? Intero(a[1], 0, UINT32_MAX) : std::nullopt;
  auto valore = a.size() == 3 ? Booleano(a[2]) : std::nullopt;
  // "via" is the only non-boolean word accepted, and it removes the element's mute.
  if (!e || (!valore && a[2] != "via")) return Errore(kUso, "uso: muto-impostabile <dispositivo> <elemento> sì|no|via");
  return SuDispositivo(stato, a[0], [&](StatoAudioMac&, SimDispositivo& d) -> Esito {
    auto elemento = static_cast<std::uint32_t>(*e);
    // operator[] creates a missing element with the defaults (not muted) before setting whether
    // programs may change it.
    if (!valore) d.mutiIngresso.erase(elemento);
    else d.mutiIngresso[elemento].impostabile = *valore;
    return std::nullopt;
  });
}

// Each form has a fixed argument count: "sinusoide" takes zero to two numbers, and every other
// form has its own exact count.
int Riproduci(StatoCondiviso& stato, const Argomenti& a) {
  SimRiproduzione p;
  const char* uso = "uso: riproduci silenzio | sinusoide [Hz] [ampiezza] | wav <file> | conteggio";
  if (a.empty()) return Errore(kUso, uso);
  if (a[0] == "silenzio" && a.size() == 1) {
    p.tipo = SimRiproduzione::Tipo::kSilenzio;
  } else if (a[0] == "conteggio" && a.size() == 1) {
    p.tipo = SimRiproduzione::Tipo::kConteggio;
  } else if (a[0] == "sinusoide" && a.size() <= 3) {
    p.tipo = SimRiproduzione::Tipo::kSinusoide;
    // Omitted numbers keep the SimRiproduzione defaults, 440 Hz and amplitude 0.5.
    if (a.size() > 1) {
      auto hz = Reale(a[1]);
      if (!hz) return Errore(kUso, uso);
      p.frequenza = *hz;
    }
    if (a.size() > 2) {
      auto ampiezza = Reale(a[2]);
      // Reale already refused 0 and below, so the accepted amplitude range is (0, 1].
      if (!ampiezza || *ampiezza > 1) return Errore(kUso, "l'ampiezza va da 0 a 1");
      p.ampiezza = *ampiezza;
    }
  } else if (a[0] == "wav" && a.size() == 2) {
    p.tipo = SimRiproduzione::Tipo::kWav;
    std::error_code ec;
    // The path is made absolute before it is stored, because the shared state is read by other
    // processes whose working directories may differ.
    p.percorsoWav = std::filesystem::absolute(a[1], ec).string();
    if (ec || !std::filesystem::is_regular_file(p.percorsoWav)) return Errore(kFallito, "file inesistente: " + a[1]);
  } else {
    return Errore(kUso, uso);
  }
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    s.riproduzione = p;
    return std::nullopt;
  });
}

// Options may come in any order, and unnamed settings of the tap format keep their current values.
// Derived fields (bytes per frame and packet, frames per packet) are recomputed on every call.
int FormatoTap(StatoCondiviso& stato, const Argomenti& a) {
  const char* uso = "uso: formato-tap [--hz N|--segue-dispositivo] [--canali N] [--float|--interi] [--bit N] [--planare|--interleaved]";
  std::optional<double> hz;
  std::optional<std::uint32_t> canali, bit;
  std::optional<bool> virgolaMobile, planare;
  bool segue = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& o = a[i];
    bool haValore = i + 1 < a.size();
    // "--hz" and "--segue-dispositivo" exclude each other: once one is seen, the other no longer
    // matches any branch and falls to the usage error. An option lacking its value also falls
    // through to that error.
    if (o == "--segue-dispositivo" && !hz) {
      segue = true;
    } else if (o == "--hz" && haValore && !segue) {
      if (!(hz = Reale(a[++i]))) return Errore(kUso, uso);
    } else if (o == "--canali" && haValore) {
      auto v = Intero(a[++i], 1, 64);
      if (!v) return Errore(kUso, uso);
      canali = static_cast<std::uint32_t>(*v);
    } else if (o == "--bit" && haValore) {
      auto v = Intero(a[++i], 8, 64);
      // Bits must be a whole number of bytes from 8 to 64.
      if (!v || *v % 8) return Errore(kUso, uso);
      bit = static_cast<std::uint32_t>(*v);
    } else if (o == "--float" || o == "--interi") {
      virgolaMobile = o == "--float";
    } else if (o == "--planare" || o == "--interleaved") {
      planare = o == "--planare";
    } else {
      return Errore(kUso, uso);
    }
  }
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    auto& f = s.tapFormat;
    // A rate of its own ends following the device; the other way round too.
    if (hz) s.tapSegueDispositivo = false;
    if (segue) s.tapSegueDispositivo = true;
    if (hz) f.mSampleRate = *hz;
    if (canali) f.mChannelsPerFrame = *canali;
    if (bit) f.mBitsPerChannel = *bit;
    // Float and signed-integer flags are swapped as a pair, and the non-interleaved flag is set or
    // cleared on its own. Flags that were not named are kept.
    std::uint32_t flags = f.mFormatFlags;
    if (virgolaMobile) flags = (flags & ~(kFormatFlagIsFloat | kFormatFlagIsSignedInteger)) |
                         (*virgolaMobile ? kFormatFlagIsFloat : kFormatFlagIsSignedInteger);
    if (planare)
      flags = (flags & ~kFormatFlagIsNonInterleaved) | (*planare ? kFormatFlagIsNonInterleaved : 0);
    // The format is always packed linear PCM, whatever it was before.
    f.mFormatFlags = flags | kFormatFlagIsPacked;
    f.mFormatID = kAudioFormatLinearPCM;
    // Bytes per frame counts one channel when planar and all channels when interleaved. For
    // example, 16 bits on 2 channels gives 2 planar or 4 interleaved.
    std::uint32_t campione = f.mBitsPerChannel / 8;
    f.mBytesPerFrame =
        flags & kFormatFlagIsNonInterleaved ? campione : campione * f.mChannelsPerFrame;
    f.mBytesPerPacket = f.mBytesPerFrame;
    f.mFramesPerPacket = 1;
    return std::nullopt;
  });
}

// Appends a fault to the state. It does not replace earlier faults for the same operation;
// "togli-guasti" clears them all.
int Guasto(StatoCondiviso& stato, const Argomenti& a) {
  const char* uso = "uso: guasto <operazione> <stato> [--oggetto N] [--selettore XXXX] [--volte N]";
  if (a.size() < 2) return Errore(kUso, uso);
  SimGuasto f;
  f.operazione = a[0];
  auto status = Stato(a[1]);
  // A zero status is refused, because a fault must make the operation fail.
  if (!status || *status == kNoError) return Errore(kUso, "stato non valido '" + a[1] + "' (codice di 4 caratteri o numero non nullo)");
  f.status = *status;
  // Options are read in name/value pairs. An odd trailing name fails the check on the next line.
  for (std::size_t i = 2; i + 1 < a.size() + 1; i += 2) {
    if (i + 1 >= a.size()) return Errore(kUso, uso);
    if (a[i] == "--oggetto") {
      auto v = Intero(a[i + 1], 0, UINT32_MAX);
      if (!v) return Errore(kUso, uso);
      f.oggetto = static_cast<AudioObjectID>(*v);
    } else if (a[i] == "--selettore" && a[i + 1].size() == 4) {
      // The size test above guarantees exactly four characters, which are always read as a code.
      f.selector = FourCCDaTesto(a[i + 1]);
    } else if (a[i] == "--volte") {
      // Without "--volte" the count stays -1, which fails every time; a given count must be at
      // least 1.
      auto v = Intero(a[i + 1], 1, INT32_MAX);
      if (!v) return Errore(kUso, uso);
      f.restanti = static_cast<int>(*v);
    } else {
      return Errore(kUso, uso);
    }
  }
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    s.guasti.push_back(f);
    return std::nullopt;
  });
}

// processo <bundle-id> [--pid N] [--da <dispositivo>]... [--fermo] [--senza-stato]
int Processo(StatoCondiviso& stato, const Argomenti& a) {
  // Adds a process object with a fresh object id and prints that id.
  const char* uso = "uso: processo <bundle-id> [--pid N] [--da <dispositivo>]... [--fermo] [--senza-stato]";
  if (a.empty()) return Errore(kUso, uso);
  SimProcesso p;
  // "-" stands for an empty bundle id, which the state treats as unreadable.
  p.bundleId = a[0] == "-" ? "" : a[0];
  std::vector<std::string> da;
  bool fermo = false, senzaStato = false;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--pid" && i + 1 < a.size()) {
      auto v = Intero(a[++i], 1, INT32_MAX);
      if (!v) return Errore(kUso, uso);
      p.pid = static_cast<std::int32_t>(*v);
    } else if (a[i] == "--da" && i + 1 < a.size()) {
      da.push_back(a[++i]);
    } else if (a[i] == "--fermo") {
      fermo = true;
    } else if (a[i] == "--senza-stato") {
      senzaStato = true;
    } else {
      return Errore(kUso, uso);
    }
  }
  // Devices are resolved under the lock, so every "--da" must name a device present now. The first
  // one missing aborts the whole change.
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    for (const auto& ref : da) {
      std::string errore;
      SimDispositivo* d = strumento::TrovaDispositivo(s, ref, &errore);
      if (!d) return errore;
      p.dispositiviIngresso.push_back(d->id);
    }
    // The process reads as running input only when it captures from at least one device and was
    // not given "--fermo". "--senza-stato" leaves the property missing altogether.
    if (!senzaStato) p.isRunningInput = !fermo && !p.dispositiviIngresso.empty();
    p.id = s.prossimoIdOggetto++;
    // Without "--pid" the pid is the object id, so pids stay distinct from one another.
    if (p.pid == 0) p.pid = static_cast<std::int32_t>(p.id);
    s.processi.push_back(p);
    std::printf("%u\n", p.id);
    return std::nullopt;
  });
}

// With no argument every process object is removed; with a bundle id only those with that id are
// removed.
int TogliProcessi(StatoCondiviso& stato, const Argomenti& a) {
  if (a.size() > 1) return Errore(kUso, "uso: togli-processi [bundle-id]");
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    std::erase_if(s.processi, [&](const SimProcesso& p) { return a.empty() || p.bundleId == a[0]; });
    return std::nullopt;
  });
}

// "nessuna" stores an absent version; otherwise the text must be major.minor or major.minor.patch.
int Versione(StatoCondiviso& stato, const Argomenti& a) {
  const char* uso = "uso: versione <maggiore.minore[.patch]> | nessuna";
  if (a.size() != 1) return Errore(kUso, uso);
  std::optional<SystemVersion> v;
  if (a[0] != "nessuna") {
    int major = 0, minor = 0, patch = 0, letti = 0;
    // Each %n records how far parsing got, so `letti` must equal the text's length for nothing to
    // be left over. For "14.4." the second %d fails, `letti` stays 4 against a length of 5, and
    // the text is refused.
    int n = std::sscanf(a[0].c_str(), "%d.%d%n.%d%n", &major, &minor, &letti, &patch, &letti);
    // n counts only the %d conversions, so 2 means no patch was given, and the patch then stays 0.
    if (n < 2 || letti != static_cast<int>(a[0].size()) || major < 0 || minor < 0 || patch < 0) {
      return Errore(kUso, uso);
    }
    v = SystemVersion{major, minor, patch};
  }
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    s.versione = v;
    return std::nullopt;
  });
}

// A switch of the whole Mac: `verbo` sì|no (or the two words given).
int Interruttore(StatoCondiviso& stato, const Argomenti& a, const char* verbo, const char* parolaSi,
                 const char* parolaNo, const std::function<void(StatoAudioMac&, bool)>& imposta) {
  // The verb's own two words come first. Generic boolean words ("si", "1", "true", ...) are
  // accepted only for switches whose words are sì/no, so "flussi-aggregato" accepts just "reali"
  // and "solo-tap".
  std::optional<bool> valore;
  if (a.size() == 1 && a[0] == parolaSi) valore = true;
  else if (a.size() == 1 && a[0] == parolaNo) valore = false;
  else if (a.size() == 1 && std::string(parolaSi) == "sì") valore = Booleano(a[0]);  // "si", "1", ...
  if (!valore) return Errore(kUso, std::string("uso: ") + verbo + " " + parolaSi + "|" + parolaNo);
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    imposta(s, *valore);
    return std::nullopt;
  });
}

// A duration in seconds: finite, from 0 to 1e6. Zero passes here; Zeri itself refuses a zero
// length.
std::optional<double> DurataInSecondi(const std::string& s) {
  const std::optional<double> v = Numero(s);
  if (!v || !std::isfinite(*v) || *v < 0 || *v > 1e6) return std::nullopt;
  return v;
}

// zeri <dopo-secondi> <per-secondi> | zeri no: the IO clock is the machine's
// monotonic one, the same in every process, so the stretch is written in it.
int Zeri(StatoCondiviso& stato, const Argomenti& a) {
  const char* uso = "uso: zeri <dopo-secondi> <per-secondi> | zeri no";
  if (a.size() == 1 && a[0] == "no") {
    return ModificaAudio(stato, [](StatoAudioMac& s) -> Esito {
      s.zeri.reset();
      return std::nullopt;
    });
  }
  // Both numbers are needed, so any other argument count is a usage error.
  auto dopo = a.size() == 2 ? DurataInSecondi(a[0]) : std::nullopt;
  auto length = a.size() == 2 ? DurataInSecondi(a[1]) : std::nullopt;
  if (!dopo || !length || *length == 0) return Errore(kUso, uso);
  // The stretch starts from this process's monotonic clock now, so its limits are absolute times
  // that every process reads the same way.
  const std::int64_t now = OrologioCicliMonotono()->AdessoNs();
  // Seconds are rounded to whole nanoseconds. For example, "2 0.5" gives daNs = now +
  // 2,000,000,000 and finoNs = daNs + 500,000,000.
  SimZeri zeri{now + static_cast<std::int64_t>(std::llround(*dopo * 1e9)), 0};
  zeri.finoNs = zeri.daNs + static_cast<std::int64_t>(std::llround(*length * 1e9));
  return ModificaAudio(stato, [&](StatoAudioMac& s) -> Esito {
    s.zeri = zeri;
    return std::nullopt;
  });
}

// Shared form of the per-device integer verbs: a device and an integer within [min, max], stored
// by `imposta`.
int Numero(StatoCondiviso& stato, const Argomenti& a, const char* verbo, long long min,
           long long max, const std::function<void(SimDispositivo&, long long)>& imposta) {
  // The size check guards a[1]; a wrong count or an out-of-range value both give the usage text.
  auto v = a.size() == 2 ? Intero(a[1], min, max) : std::nullopt;
  if (!v) return Errore(kUso, std::string("uso: ") + verbo + " <dispositivo> <numero>");
  return SuDispositivo(stato, a[0], [&](StatoAudioMac&, SimDispositivo& d) -> Esito {
    imposta(d, *v);
    return std::nullopt;
  });
}

}  // namespace

// Builds the verb table: name, one-line usage and handler. The usage texts are Italian, as the
// tool prints them.
std::vector<Verbo> VerbiAudio() {
  using S = StatoCondiviso;
  return {
      {"crea", "<scenario>  crea il Mac simulato (portatile, completo, vuoto, vecchio)", Crea},
      {"scenari", "elenca gli scenari",
       [](S&, const Argomenti&) {
         for (const auto& n : NomiScenari()) std::printf("%s\n", n.c_str());
         return kFatto;
       }},
      {"mostra", "[--json]  mostra il Mac simulato", Mostra},
      {"collega", "<microfono|altoparlanti|cuffie|usb|airpods|zoom|aggregato|{json}>  collega un dispositivo (stampa l'id)", Collega},
      {"scollega", "<dispositivo>  scollega un dispositivo (id, uid o nome)", Scollega},
      {"ingresso-predefinito", "<dispositivo|nessuno>", [](S& s, const Argomenti& a) { return Predefinito(s, a, true); }},
      {"uscita-predefinita", "<dispositivo|nessuno>", [](S& s, const Argomenti& a) { return Predefinito(s, a, false); }},
      {"muta", "<dispositivo> [elemento...]  attiva il muto (come da fuori)", [](S& s, const Argomenti& a) { return Muto(s, a, true); }},
      {"smuta", "<dispositivo> [elemento...]  toglie il muto (come da fuori)", [](S& s, const Argomenti& a) { return Muto(s, a, false); }},
      {"muto-impostabile", "<dispositivo> <elemento> sì|no|via  muto comandabile, fisso o assente", MutoImpostabile},
      {"ignora-muto", "<dispositivo> sì|no  il driver accetta i comandi di muto e non fa nulla",
       [](S& s, const Argomenti& a) {
         return Segnalino(s, a, "ignora-muto", [](StatoAudioMac&, SimDispositivo& d, bool v) { d.ignoraMuto = v; });
       }},
      {"in-uso", "<dispositivo> sì|no  qualcuno usa il dispositivo",
       [](S& s, const Argomenti& a) {
         return Segnalino(s, a, "in-uso", [](StatoAudioMac&, SimDispositivo& d, bool v) { d.runningSomewhere = v; });
       }},
      {"frequenza", "<dispositivo> <Hz>  frequenza nominale (anche durante una cattura: i listener la sentono)",
       [](S& s, const Argomenti& a) {
         // The nominal rate is accepted only as a whole number of hertz, from 1000 to 768000.
         return Numero(s, a, "frequenza", 1000, 768000, [](SimDispositivo& d, long long v) { d.nominalSampleRate = static_cast<double>(v); });
       }},
      {"dimensione-buffer", "<dispositivo> <frame>  frame per ciclo IO",
       [](S& s, const Argomenti& a) {
         // Frames per IO cycle are accepted from 1 to 65536.
         return Numero(s, a, "dimensione-buffer", 1, 65536, [](SimDispositivo& d, long long v) { d.bufferFrameSize = static_cast<std::uint32_t>(v); });
       }},
      {"riproduci", "silenzio | sinusoide [Hz] [ampiezza] | wav <file> | conteggio", Riproduci},
      {"formato-tap", "[--hz N|--segue-dispositivo] [--canali N] [--float|--interi] [--bit N] [--planare|--interleaved]"
                      "  formato del tap (--segue-dispositivo: la frequenza dichiarata è quella dell'uscita predefinita)", FormatoTap},
      {"orologio-aggregato", "sì|no  l'aggregato gira e sintetizza alla frequenza del suo dispositivo di clock, e la dichiara; il tap resta al suo formato",
       [](S& s, const Argomenti& a) {
         return Interruttore(s, a, "orologio-aggregato", "sì", "no", [](StatoAudioMac& st, bool v) { st.orologioAggregato = v; });
       }},
      {"permesso-audio", "sì|no  no: permesso di registrare l'audio di sistema negato (le chiamate riescono, il tap dà zeri esatti)",
       [](S& s, const Argomenti& a) {
         return Interruttore(s, a, "permesso-audio", "sì", "no", [](StatoAudioMac& st, bool v) { st.permessoAudio = v; });
       }},
      {"zeri", "<dopo-secondi> <per-secondi> | no  fra tanti secondi e per tanti secondi il tap dà zeri esatti mentre il suono suona", Zeri},
      {"flussi-aggregato", "reali|solo-tap  reali: l'aggregato elenca prima i flussi d'ingresso dei sottodispositivi, poi quelli del tap",
       [](S& s, const Argomenti& a) {
         // "reali" turns flussiSottoDispositivi on, and "solo-tap" turns it off.
         return Interruttore(s, a, "flussi-aggregato", "reali", "solo-tap", [](StatoAudioMac& st, bool v) { st.flussiSottoDispositivi = v; });
       }},
      {"guasto", "<operazione> <stato> [--oggetto N] [--selettore XXXX] [--volte N]  fa fallire un'operazione", Guasto},
      {"togli-guasti", "toglie tutti i guasti",
       [](S& s, const Argomenti& a) {
         // The verb takes no arguments; any argument is a usage error.
         if (!a.empty()) return Errore(kUso, "uso: togli-guasti");
         return ModificaAudio(s, [](StatoAudioMac& st) -> Esito {
           st.guasti.clear();
           return std::nullopt;
         });
       }},
      {"processo", "<bundle-id> [--pid N] [--da <dispositivo>]... [--fermo] [--senza-stato]  aggiunge un oggetto processo (stampa l'id)", Processo},
      {"togli-processi", "[bundle-id]  toglie gli oggetti processo", TogliProcessi},
      {"oggetti-processo", "sì|no  il sistema elenca gli oggetti processo",
       [](S& s, const Argomenti& a) {
         auto v = a.size() == 1 ? Booleano(a[0]) : std::nullopt;
         if (!v) return Errore(kUso, "uso: oggetti-processo sì|no");
         return ModificaAudio(s, [&](StatoAudioMac& st) -> Esito {
           st.haOggettiProcesso = *v;
           return std::nullopt;
         });
       }},
      {"versione", "<x.y[.z]>|nessuna  versione di macOS", Versione},
  };
}

}  // namespace simmac
