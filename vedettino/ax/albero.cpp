/*
 * Reads Zoom's accessibility tree through piattaforma::Ax. menuMuto goes from the menu bar to
 * items titled for the meeting, then their menus, then their rows, and the first mute or unmute
 * row decides. leggiSchede lists the windows, puts those with meeting words in their titles first,
 * and walks each one breadth-first, turning the descriptions of tab-group nodes into tiles through
 * leggiScheda. Both readings check the Scadenza between platform calls and stop once the cycle's
 * deadline has passed. Each window's walk keeps a visited set based on platform equality, so
 * cycles and shared children are read only once.
 */
#include "ax/albero.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "comune/testo.h"

namespace vedettino {

namespace {

// Menu titles are compared against the texts produced by titolo, which are trimmed and lowercased.
const std::array<std::string, 2> MENU_RIUNIONE = {"riunione", "meeting"};
const std::array<std::string, 2> TITOLI_PARLI = {"disattiva audio", "mute audio"};
const std::array<std::string, 2> TITOLI_MUTO = {"attiva audio", "unmute audio"};
// The walk reads valori[0] as the role and valori[1] as the description, so this order must not
// change.
const std::vector<std::string> ATTRIBUTI_NODO = {"AXRole", "AXDescription"};
// Matched as substrings of the lowercased but untrimmed window title.
const std::array<std::string, 3> kParoleFinestraRiunione = {"riunione", "meeting", "webinar"};
constexpr const char* kRuoloScheda = "AXTabGroup";

// Exact equality only, so "disattiva audio per tutti" matches nothing.
template <typename Insieme>
bool In(const Insieme& insieme, const std::string& t) {
  for (const auto& x : insieme)
    if (x == t) return true;
  return false;
}

// A member of the visited set: equal and hashed as the platform says, so an
// element reached along two paths is one member.
struct Visto {
  piattaforma::AxElemento el;
};
struct HashVisto {
  // The hash and equality functors hold a pointer to the Ax, which must outlive the set; here both
  // live only inside PercorriFinestra.
  piattaforma::Ax* ax;
  std::size_t operator()(const Visto& v) const { return std::hash<std::size_t>{}(ax->Hash(v.el)); }
};
struct UgualeVisto {
  piattaforma::Ax* ax;
  bool operator()(const Visto& a, const Visto& b) const { return ax->Uguali(a.el, b.el); }
};

// The list as elements; absent when any member is not an element.
std::optional<std::vector<piattaforma::AxElemento>> Elementi(const piattaforma::AxValore::Lista& lista) {
  std::vector<piattaforma::AxElemento> out;
  out.reserve(lista.size());
  for (const auto& v : lista) {
    const piattaforma::AxElemento* e = v.Elemento();
    if (!e || !*e) return std::nullopt;
    out.push_back(*e);
  }
  return out;
}

// The walk of one window; false when the deadline stopped it.
[[nodiscard]] bool PercorriFinestra(piattaforma::Ax& ax, const piattaforma::AxElemento& finestra,
                      const Scadenza& scadenza, std::vector<Scheda>& trovate) {
  // The queue never shrinks; `pos` moves through it, so it also records every entry ever queued
  // and is capped at MAX_NODI_PER_FINESTRA entries, window included.
  std::vector<std::pair<piattaforma::AxElemento, int>> coda;
  coda.reserve(MAX_NODI_PER_FINESTRA);
  coda.emplace_back(finestra, 0);
  std::unordered_set<Visto, HashVisto, UgualeVisto> visti(16, HashVisto{&ax}, UgualeVisto{&ax});
  int nodi = 0;
  std::vector<piattaforma::AxValore> valori;
  for (size_t pos = 0; pos < coda.size();) {
    // Reaching the node limit counts as a finished walk (true), so the caller goes on to the next
    // window.
    if (nodi >= MAX_NODI_PER_FINESTRA) return true;
    if (scadenza.giroScaduto()) return false;
    auto [el, profondita] = coda[pos++];
    // A repeated element is skipped before it is counted, although it still took a queue slot.
    if (!visti.insert(Visto{el}).second) continue;
    ++nodi;
    // A failed read skips the node's children as well.
    if (ax.CopyMultipleAttributeValues(el, ATTRIBUTI_NODO, &valori) != piattaforma::kAXErrorSuccess ||
        valori.size() != 2)
      continue;
    const std::string* ruolo = valori[0].Testo();
    const std::string* descrizione = valori[1].Testo();
    // A tab-group node with no text description gives no tile, but its children are still queued.
    if (ruolo && *ruolo == kRuoloScheda && descrizione) {
      if (auto s = leggiScheda(*descrizione)) trovate.push_back(std::move(*s));
    }
    // This is the room left in the queue. For example, a window with 300 children has a queue size
    // of 1, so only 249 children are asked for.
    long spazio = MAX_NODI_PER_FINESTRA - static_cast<long>(coda.size());
    // Nodes at depth MAX_PROFONDITA are read, but their children are not queued.
    if (profondita < MAX_PROFONDITA && spazio >= 1) {
      std::vector<piattaforma::AxValore> bambini;
      if (ax.CopyAttributeValues(el, "AXChildren", 0, spazio, &bambini) !=
          piattaforma::kAXErrorSuccess)
        continue;
      auto lista = Elementi(bambini);
      if (!lista) continue;
      // The platform promises at most `spazio`; the queue's cap must hold
      // even if it hands out more.
      for (size_t i = 0; i < lista->size() && coda.size() < MAX_NODI_PER_FINESTRA; ++i)
        coda.emplace_back(std::move((*lista)[i]), profondita + 1);
    }
  }
  return true;
}

}  // namespace

std::optional<piattaforma::AxValore> attributo(piattaforma::Ax& ax, const piattaforma::AxElemento& elemento,
                                          const std::string& nome) {
  piattaforma::AxValore v;
  // A successful read that carries no value also counts as missing.
  if (ax.CopyAttributeValue(elemento, nome, &v) != piattaforma::kAXErrorSuccess || v.Assente())
    return std::nullopt;
  return v;
}

std::vector<piattaforma::AxElemento> figli(piattaforma::Ax& ax, const piattaforma::AxElemento& elemento) {
  auto v = attributo(ax, elemento, "AXChildren");
  if (!v || !v->Elenco()) return {};
  // A value that is not a list, or a list with any non-element, gives no children at all.
  return Elementi(*v->Elenco()).value_or(std::vector<piattaforma::AxElemento>{});
}

std::string titolo(piattaforma::Ax& ax, const piattaforma::AxElemento& elemento) {
  auto v = attributo(ax, elemento, "AXTitle");
  if (!v || !v->Testo()) return "";
  return comune::Minuscolo(comune::TagliaSpaziERighe(*v->Testo()));
}

// Returns false when a row reads "disattiva audio"/"mute audio" (the user can still mute, so is
// live). Returns true only when an unmute row is enabled. The first matching row across all
// meeting items decides.
std::optional<bool> menuMuto(piattaforma::Ax& ax, const piattaforma::AxElemento& applicazione,
                             const Scadenza& scadenza) {
  auto barra = attributo(ax, applicazione, "AXMenuBar");
  if (!barra || !barra->Elemento() || !*barra->Elemento()) return std::nullopt;
  std::vector<piattaforma::AxElemento> voci = figli(ax, *barra->Elemento());
  for (const auto& voce : voci) {
    // Once the deadline has passed, the remaining items are skipped without further reads and the
    // result is absent.
    if (scadenza.giroScaduto()) continue;
    // A title that is not a text reads as "" and never matches.
    if (!In(MENU_RIUNIONE, titolo(ax, voce))) continue;
    for (const auto& menu : figli(ax, voce)) {
      for (const auto& riga : figli(ax, menu)) {
        if (scadenza.giroScaduto()) return std::nullopt;
        std::string t = titolo(ax, riga);
        if (In(TITOLI_PARLI, t)) return false;
        if (In(TITOLI_MUTO, t)) {
          // A disabled "unmute" item (e.g. the host muted everyone) proves nothing.
          auto abilitato = attributo(ax, riga, "AXEnabled");
          // AXEnabled must be readable, a boolean, and true; anything else gives absent rather
          // than falling through to later rows.
          if (abilitato && abilitato->Booleano() && *abilitato->Booleano()) return true;
          return std::nullopt;
        }
      }
    }
  }
  return std::nullopt;
}

std::vector<Scheda> leggiSchede(piattaforma::Ax& ax, const piattaforma::AxElemento& applicazione,
                                const Scadenza& scadenza) {
  std::vector<Scheda> trovate;
  auto finestre = attributo(ax, applicazione, "AXWindows");
  if (!finestre || !finestre->Elenco()) return trovate;
  auto lista = Elementi(*finestre->Elenco());
  if (!lista) return trovate;

  std::vector<piattaforma::AxElemento> riunioni, altre;
  for (const auto& f : *lista) {
    // Every title read may wait a whole messaging timeout on a hung client:
    // a long window list must not carry the reading far past its deadline.
    if (scadenza.giroScaduto()) return trovate;
    auto t = attributo(ax, f, "AXTitle");
    // A title that is not a text becomes "", so that window is not treated as a meeting window.
    std::string titoloFinestra = t && t->Testo() ? comune::Minuscolo(*t->Testo()) : "";
    bool riunione = false;
    for (const auto& parola : kParoleFinestraRiunione)
      if (titoloFinestra.find(parola) != std::string::npos) riunione = true;
    (riunione ? riunioni : altre).push_back(f);
  }
  // Meeting windows come first and the others after, each group kept in the listed order.
  riunioni.insert(riunioni.end(), altre.begin(), altre.end());
  for (const auto& f : riunioni)
    if (!PercorriFinestra(ax, f, scadenza, trovate)) break;
  return trovate;
}

}  // namespace vedettino

