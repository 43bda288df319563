/*
 * Builds the simulated Zoom application's accessibility tree as JSON from a ZoomSimulato, and
 * moves ZoomSimulato to and from the "ax" member of the shared state document. LeggiZoom reads
 * ax.zoom and uses Valore to put defaults in place of missing or wrongly typed fields. ScriviZoom
 * writes ax.zoom back. It also replaces every ax.applicazioni entry for the Zoom bundle with one
 * whose elemento is the tree from ElementoZoom. BarraMenu and FinestraRiunione choose each visible
 * title by the language, and they copy positive delays onto their nodes as "ritardo". Parola and
 * AudioDaParola hold the one word mapping for audio states that reading and writing share.
 */
#include "simmac/ax_zoom.h"

#include <type_traits>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

using json = nlohmann::json;

// Smallest node of the tree: a role and a title. Callers add "figli" and any other keys
// afterwards.
json Voce(const std::string& ruolo, const std::string& titolo) {
  return {{"ruolo", ruolo}, {"titolo", titolo}};
}

// Nests the items in an AXMenu under an AXMenuBarItem titled titolo. An empty voci gives a menu
// with no items, which callers can fill later through ["figli"][0]["figli"].
json VoceMenu(const std::string& titolo, std::vector<std::string> voci) {
  json menu = {{"ruolo", "AXMenu"}, {"figli", json::array()}};
  for (const auto& v : voci) menu["figli"].push_back(Voce("AXMenuItem", v));
  json voceBarra = Voce("AXMenuBarItem", titolo);
  voceBarra["figli"] = json::array({menu});
  return voceBarra;
}

json BarraMenu(const ZoomSimulato& z) {
  // Any language other than kItaliano gets the English titles.
  bool it = z.lingua == ZoomSimulato::Lingua::kItaliano;
  json barra = {{"ruolo", "AXMenuBar"}, {"figli", json::array()}};
  barra["figli"].push_back(VoceMenu("Apple", {it ? "Informazioni su questo Mac" : "About This Mac"}));
  barra["figli"].push_back(VoceMenu("zoom.us", {it ? "Esci da zoom.us" : "Quit zoom.us"}));
  if (z.inRiunione) {
    json riunione = VoceMenu(it ? "Riunione" : "Meeting", {});
    // Reference into the menu VoceMenu just built, so the items pushed below land inside riunione
    // before riunione is copied into the bar.
    json& voci = riunione["figli"][0]["figli"];
    // With kNessuno there is no audio item at all. kMuto and kDisabilitato both show the unmute
    // title, and only kDisabilitato marks it not enabled. For example, kAttivo in English gives an
    // enabled "Mute audio".
    if (z.audio != ZoomSimulato::Audio::kNessuno) {
      bool muto = z.audio != ZoomSimulato::Audio::kAttivo;
      std::string titolo = muto ? (it ? "Attiva audio" : "Unmute audio")
                                : (it ? "Disattiva audio" : "Mute audio");
      json voce = Voce("AXMenuItem", titolo);
      voce["abilitato"] = z.audio != ZoomSimulato::Audio::kDisabilitato;
      voci.push_back(voce);
    }
    voci.push_back(Voce("AXMenuItem", it ? "Avvia video" : "Start Video"));
    voci.push_back(Voce("AXMenuItem", it ? "Partecipanti" : "Participants"));
    barra["figli"].push_back(riunione);
  }
  barra["figli"].push_back(VoceMenu(it ? "Finestra" : "Window", {it ? "Riduci" : "Minimize"}));
  // Written only when positive, so a zero or negative delay leaves the key out entirely.
  if (z.ritardoMenu > 0) barra["ritardo"] = z.ritardoMenu;
  return barra;
}

json FinestraRiunione(const ZoomSimulato& z) {
  bool it = z.lingua == ZoomSimulato::Lingua::kItaliano;
  json griglia = {{"ruolo", "AXGroup"}, {"figli", json::array()}};
  // One AXTabGroup per entry of schede, in order, and both its description and its single static
  // text are that entry. An empty schede gives an empty grid.
  for (const auto& s : z.schede) {
    json scheda = {{"ruolo", "AXTabGroup"}, {"descrizione", s}};
    scheda["figli"] = json::array({Voce("AXStaticText", s)});
    if (z.ritardoSchede > 0) scheda["ritardo"] = z.ritardoSchede;
    griglia["figli"].push_back(scheda);
  }
  json barraStrumenti = {{"ruolo", "AXToolbar"},
                         {"figli", json::array({Voce("AXButton", it ? "Partecipanti" : "Participants"),
                                                Voce("AXButton", "Chat")})}};
  // The toolbar comes before the grid among the content's children.
  json contenuto = {{"ruolo", "AXGroup"}, {"figli", json::array({barraStrumenti, griglia})}};
  json finestra = Voce("AXWindow", it ? "Riunione Zoom" : "Zoom Meeting");
  finestra["figli"] = json::array({contenuto});
  if (z.ritardoFinestra > 0) finestra["ritardo"] = z.ritardoFinestra;
  return finestra;
}

// These words are what ScriviZoom writes and LeggiZoom accepts, so changing one changes the stored
// format. The return after the switch covers values outside the enumerators.
const char* Parola(ZoomSimulato::Audio a) {
  switch (a) {
    case ZoomSimulato::Audio::kAttivo: return "attivo";
    case ZoomSimulato::Audio::kMuto: return "muto";
    case ZoomSimulato::Audio::kDisabilitato: return "disabilitato";
    case ZoomSimulato::Audio::kNessuno: return "nessuno";
  }
  return "nessuno";
}

// Returns predefinito when chiave is absent or its JSON type does not fit T. bool takes only JSON
// booleans, other arithmetic types take any JSON number, and everything else takes strings. For
// example, "pid": "12" read as a number yields predefinito.
template <typename T>
T Valore(const json& j, const char* chiave, T predefinito) {
  auto it = j.find(chiave);
  if (it == j.end()) return predefinito;
  T v = predefinito;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) v = it->get<bool>();
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (it->is_number()) v = it->get<T>();
  } else {
    if (it->is_string()) v = it->get<T>();
  }
  return v;
}

}  // namespace

// The menu bar goes under "barraMenu". The meeting window is listed first while in a meeting, and
// the home window is always last.
json ElementoZoom(const ZoomSimulato& z) {
  json app = Voce("AXApplication", "zoom.us");
  app["barraMenu"] = BarraMenu(z);
  app["finestre"] = json::array();
  if (z.inRiunione) app["finestre"].push_back(FinestraRiunione(z));
  json casa = Voce("AXWindow", "Zoom Workplace");
  casa["figli"] = json::array({Voce("AXButton", z.lingua == ZoomSimulato::Lingua::kItaliano
                                                    ? "Nuova riunione"
                                                    : "New Meeting")});
  app["finestre"].push_back(casa);
  return app;
}

// Tries each enumerator's word in turn. An unknown word gives nullopt, so the caller keeps its own
// fallback.
std::optional<ZoomSimulato::Audio> AudioDaParola(const std::string& p) {
  for (auto a : {ZoomSimulato::Audio::kAttivo, ZoomSimulato::Audio::kMuto,
                 ZoomSimulato::Audio::kDisabilitato, ZoomSimulato::Audio::kNessuno})
    if (p == Parola(a)) return a;
  return std::nullopt;
}

// Only the exact lowercase codes "it" and "en" are recognised.
std::optional<ZoomSimulato::Lingua> LinguaDaParola(const std::string& p) {
  if (p == "it") return ZoomSimulato::Lingua::kItaliano;
  if (p == "en") return ZoomSimulato::Lingua::kInglese;
  return std::nullopt;
}

// Absent when ax or ax.zoom is missing or not an object. A missing lingua reads as Italian, a
// missing audio as active and a missing inRiunione as true, while an unrecognised word falls back
// to the value ZoomSimulato starts with. Missing delays are 0.
std::optional<ZoomSimulato> LeggiZoom(const json& doc) {
  auto ax = doc.find("ax");
  if (ax == doc.end() || !ax->is_object()) return std::nullopt;
  auto m = ax->find("zoom");
  if (m == ax->end() || !m->is_object()) return std::nullopt;
  ZoomSimulato z;
  z.pid = Valore<AxPid>(*m, "pid", z.pid);
  z.lingua = LinguaDaParola(Valore<std::string>(*m, "lingua", "it")).value_or(z.lingua);
  z.inRiunione = Valore<bool>(*m, "inRiunione", true);
  z.audio = AudioDaParola(Valore<std::string>(*m, "audio", "attivo")).value_or(z.audio);
  // Non-string entries are skipped rather than rejected. A schede that is not an array leaves the
  // list as ZoomSimulato starts it.
  if (auto s = m->find("schede"); s != m->end() && s->is_array())
    for (const auto& t : *s)
      if (t.is_string()) z.schede.push_back(t.get<std::string>());
  z.ritardoMenu = Valore<double>(*m, "ritardoMenu", 0);
  z.ritardoFinestra = Valore<double>(*m, "ritardoFinestra", 0);
  z.ritardoSchede = Valore<double>(*m, "ritardoSchede", 0);
  return z;
}

// A doc, ax or ax.applicazioni of the wrong JSON type is replaced by an empty one, so a malformed
// document is overwritten instead of rejected.
void ScriviZoom(json& doc, const std::optional<ZoomSimulato>& zoom) {
  if (!doc.is_object()) doc = json::object();
  json& ax = doc["ax"];
  if (!ax.is_object()) ax = json::object();
  json& applicazioni = ax["applicazioni"];
  if (!applicazioni.is_array()) applicazioni = json::array();
  json rimaste = json::array();
  // Every entry for the Zoom bundle is dropped, duplicates included, before at most one is added
  // back, so repeated writes never pile up entries. Other applications keep their order.
  for (auto& a : applicazioni)
    if (!(a.is_object() && a.contains("bundle") && a["bundle"] == kZoomBundle))
      rimaste.push_back(std::move(a));
  applicazioni = std::move(rimaste);
  // nullopt removes Zoom entirely: both its settings member and its application entry.
  if (!zoom) {
    ax.erase("zoom");
    return;
  }
  const ZoomSimulato& z = *zoom;
  // Uses the same keys and words that LeggiZoom reads.
  ax["zoom"] = {{"pid", z.pid},
                {"lingua", z.lingua == ZoomSimulato::Lingua::kItaliano ? "it" : "en"},
                {"inRiunione", z.inRiunione},
                {"audio", Parola(z.audio)},
                {"schede", z.schede},
                {"ritardoMenu", z.ritardoMenu},
                {"ritardoFinestra", z.ritardoFinestra},
                {"ritardoSchede", z.ritardoSchede}};
  // The pid appears both here and in ax.zoom. The tree is rebuilt from z on every write, so it
  // follows the current language and meeting state.
  applicazioni.push_back({{"bundle", kZoomBundle}, {"pid", z.pid}, {"elemento", ElementoZoom(z)}});
}

// Same coercion of doc and ax as ScriviZoom, touching only the affidabile flag.
void ScriviAffidabile(json& doc, bool affidabile) {
  if (!doc.is_object()) doc = json::object();
  if (!doc["ax"].is_object()) doc["ax"] = json::object();
  doc["ax"]["affidabile"] = affidabile;
}

void ScriviRifiutato(json& doc, bool rifiutato) {
  if (!doc.is_object()) doc = json::object();
  if (!doc["ax"].is_object()) doc["ax"] = json::object();
  doc["ax"]["rifiutato"] = rifiutato;
}

}  // namespace simmac
