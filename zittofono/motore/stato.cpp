// The status object and the sentences built from the engine's state. They
// read only the last device list and the engine's fields: no hardware call.
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "motore/guillemet.h"
#include "motore/muto.h"

namespace zittofono {
namespace {

// Byte order of UTF-8 text is Unicode code point order (std::string compares
// as unsigned char), so a plain sort gives what the host app expects.
std::vector<std::string> Ordinati(std::vector<std::string> nomi) {
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}


}  // namespace

// Sorted names of the entries in nostri_ whose uid is missing from the last reading, that is muted
// by us and now unplugged. Before any reading every entry counts as pending.
std::vector<std::string> Muto::pendenti() const {
  std::set<std::string> presenti;
  for (const Dispositivo& d : ultimaLettura_) presenti.insert(d.uid);
  std::vector<std::string> nomi;
  for (const auto& [uid, voce] : nostri_) {
    if (presenti.count(uid) == 0) nomi.push_back(voce.nome);
  }
  return Ordinati(std::move(nomi));
}

std::string Muto::frasePendenti() const {
  return TraGuillemet(pendenti()) +
         " è scollegato ancora muto: lo riattivo appena lo ricolleghi";
}

// Real devices listened to by other apps and not known to be muted; a muto of nullopt counts as
// not muted.
std::vector<std::string> Muto::accesiInUso() const {
  std::vector<std::string> nomi;
  for (const Dispositivo& d : ultimaLettura_) {
    if (d.vero && d.muto != std::optional<bool>(true) && d.inAscoltoDaAltri) {
      nomi.push_back(d.nome);
    }
  }
  return Ordinati(std::move(nomi));
}

// Blocked entries whose uid is listened to by other apps in the last reading; a blocked device
// absent from the reading is left out.
std::vector<std::string> Muto::bloccatiInUso() const {
  std::set<std::string> ascoltati;
  for (const Dispositivo& d : ultimaLettura_) {
    if (d.inAscoltoDaAltri) ascoltati.insert(d.uid);
  }
  std::vector<std::string> nomi;
  for (const auto& [uid, nome] : bloccati_) {
    if (ascoltati.count(uid) != 0) nomi.push_back(nome);
  }
  return Ordinati(std::move(nomi));
}

// With bloccati_ empty, the list between guillemets is empty and the manual path falls back to
// «microfono». The in-use sentence appears only when accesiInUso has names.
std::string Muto::PercheBloccati() const {
  std::vector<std::string> nomi;
  for (const auto& [uid, nome] : bloccati_) nomi.push_back(nome);
  nomi = Ordinati(std::move(nomi));
  const std::string primo = nomi.empty() ? "microfono" : nomi.front();
  const std::vector<std::string> accesi = accesiInUso();
  const std::string inUso =
      accesi.empty() ? "" : " " + TraGuillemet(accesi) + " è acceso e in uso da un'app.";
  return "NON sono riuscito a riattivare " + TraGuillemet(nomi) + ": è ancora muto." +
         inUso +
         " Premi «Riattiva» (o ⌃⌥M) per riprovare, o riapri Zimbrano; a mano: "
         "Configurazione MIDI Audio → «" +
         primo + "» → Ingresso → togli la spunta «Disattiva audio»";
}

// A blocker's reason wins over the no-mutable reason, and motivo is empty when muting is
// available. dispositivi (muted mutable devices, ours or not) is filled only while voluto_,
// esterni only while not. Every list is sorted, so equal states give equal bytes.
nlohmann::json Muto::stato() const {
  const std::vector<Dispositivo> bloccanti_ = bloccanti(ultimaLettura_);
  const std::vector<Dispositivo> mutabili_ = mutabili(ultimaLettura_);

  std::string motivo;
  if (!bloccanti_.empty()) {
    motivo = PercheBloccato(bloccanti_);
  } else if (mutabili_.empty()) {
    motivo = kNessunMutabile;
  }
  std::vector<std::string> dispositivi;
  if (voluto_) {
    for (const Dispositivo& d : mutabili_) {
      if (d.muto == std::optional<bool>(true)) dispositivi.push_back(d.nome);
    }
  }
  std::vector<std::string> nomiEsterni;
  if (!voluto_) {
    for (const Dispositivo& d : esterni()) nomiEsterni.push_back(d.nome);
  }
  std::vector<std::string> nomiBloccati;
  for (const auto& [uid, nome] : bloccati_) nomiBloccati.push_back(nome);
  std::vector<std::string> errori;
  if (erroreDiario_) errori.push_back(*erroreDiario_);

  return nlohmann::json{
      {"muto", voluto_},
      {"disponibile", bloccanti_.empty() && !mutabili_.empty()},
      {"motivo", motivo},
      {"dispositivi", Ordinati(std::move(dispositivi))},
      {"esterni", Ordinati(std::move(nomiEsterni))},
      {"pendenti", pendenti()},
      {"bloccati", Ordinati(std::move(nomiBloccati))},
      {"accesi_in_uso", accesiInUso()},
      {"bloccati_in_uso", bloccatiInUso()},
      {"errori", errori},
  };
}

}  // namespace zittofono
