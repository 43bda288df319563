// The accessibility tile walk over arbitrary trees built from the input on
// the in-memory simulated Mac: up to 48 elements, each with any role and
// description (tile texts, raw bytes, values of the wrong type), children
// lists of any length that may share elements, point back up (cycles) or
// hold a non-element, windows that repeat or also sit inside other windows,
// failing reads and slow elements (so the reading's deadline passes).
//
// Properties:
// - it always ends, never examines more than 250 nodes per window, never
//   asks for more children than the queue has room for, and never examines
//   a node deeper than 4 below its window nor fetches children at depth 4;
// - it examines exactly the nodes, in the order, that the walk's rules give
//   (meeting windows first, breadth first, each element once per window, the
//   queue capped at 250) and returns exactly the tiles they hold;
// - when the deadline passes it stops early: what it examined and returned
//   is then a beginning of the full walk, and the clock really is past it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ax/albero.h"
#include "comune/testo.h"
#include "giudizio/scheda.h"
#include "simmac/ax_in_memoria.h"
#include "supporto.h"

namespace {

using piattaforma::AxElemento;
using piattaforma::AxValore;
using vedettino::Scheda;

constexpr double kGiroMax = 0.5;

// What the fuzzer put on one element, as the walk's rules see it.
struct Nodo {
  std::optional<std::string> ruolo;        // a text role that can be read
  std::optional<std::string> descrizione;  // a text description that can be read
  std::optional<std::string> titolo;       // a text title that can be read
  bool guastoTutto = false;                // every read fails
  bool guastoFigli = false;                // "AXChildren" fails
  enum class Figli { assenti, nonLista, lista } figli = Figli::assenti;
  std::vector<int> elenco;     // children, by index
  int intruso = -1;            // position of a non-element in the list, or -1
  double ritardo = 0;
};

struct Modello {
  std::vector<Nodo> nodi;
  bool finestreLeggibili = true;  // "AXWindows" a list of elements
  std::vector<int> finestre;
  bool lento = false;
};

// Records, by element index, the node reads and the children requests.
class AxOsservato final : public piattaforma::Ax {
 public:
  AxOsservato(simmac::AxInMemoria& ax, const std::vector<AxElemento>& elementi) : ax_(ax) {
    for (std::size_t i = 0; i < elementi.size(); ++i)
      perHash_[ax.Hash(elementi[i])].push_back({elementi[i], static_cast<int>(i)});
  }

  std::vector<int> esaminati;
  std::vector<std::pair<int, long>> richiesteFigli;

  std::vector<piattaforma::AxPid> ApplicazioniConBundle(const std::string& b) override {
    return ax_.ApplicazioniConBundle(b);
  }
  bool IsProcessTrusted() override { return ax_.IsProcessTrusted(); }
  AxElemento CreateSystemWide() override { return ax_.CreateSystemWide(); }
  AxElemento CreateApplication(piattaforma::AxPid pid) override { return ax_.CreateApplication(pid); }
  piattaforma::AXError SetMessagingTimeout(const AxElemento& e, float s) override {
    return ax_.SetMessagingTimeout(e, s);
  }
  piattaforma::AXError CopyAttributeValue(const AxElemento& e, const std::string& a, AxValore* v) override {
    return ax_.CopyAttributeValue(e, a, v);
  }
  piattaforma::AXError CopyAttributeValues(const AxElemento& e, const std::string& a, long inizio,
                                       long massimo, std::vector<AxValore>* v) override {
    if (a == "AXChildren") richiesteFigli.push_back({indice(e), massimo});
    VERIFICA(inizio == 0, "figli chiesti da " + std::to_string(inizio));
    return ax_.CopyAttributeValues(e, a, inizio, massimo, v);
  }
  piattaforma::AXError CopyMultipleAttributeValues(const AxElemento& e, const std::vector<std::string>& a,
                                         std::vector<AxValore>* v) override {
    esaminati.push_back(indice(e));
    return ax_.CopyMultipleAttributeValues(e, a, v);
  }
  bool Uguali(const AxElemento& a, const AxElemento& b) override { return ax_.Uguali(a, b); }
  std::size_t Hash(const AxElemento& e) override { return ax_.Hash(e); }

 private:
  int indice(const AxElemento& e) {
    for (const auto& [el, i] : perHash_[ax_.Hash(e)])
      if (ax_.Uguali(el, e)) return i;
    return -1;
  }
  simmac::AxInMemoria& ax_;
  std::unordered_map<std::size_t, std::vector<std::pair<AxElemento, int>>> perHash_;
};

std::string testoScheda(fuzz::Lettore& in) {
  static const char* const kTesti[] = {
      "Elvio Tarcisio, Audio computer disattivato", "Oreste Vallini, Audio computer attivato",
      "Kay Dunn, Computer audio muted", "Nives Carboni, Phone audio unmuted",
      "Vallini, Oreste, Audio originale disattivato, Audio computer attivato",
      "Elvio Tarcisio, Video attivato"};
  return in.byte() % 4 == 0 ? in.testo(24) : kTesti[in.byte() % std::size(kTesti)];
}

Modello costruisci(fuzz::Lettore& in) {
  static const char* const kTitoli[] = {"Riunione Zoom", "Zoom Meeting", "WEBINAR", "Zoom",
                                        "", "Impostazioni"};
  Modello m;
  const int n = 1 + in.byte() % 48;
  m.nodi.resize(static_cast<std::size_t>(n));
  for (Nodo& nodo : m.nodi) {
    const std::uint8_t ruolo = in.byte();
    if (ruolo % 8 < 4) nodo.ruolo = "AXTabGroup";
    else if (ruolo % 8 == 4) nodo.ruolo = "AXGroup";
    else if (ruolo % 8 == 5) nodo.ruolo = "axtabgroup";
    if (ruolo & 0x10) nodo.descrizione = testoScheda(in);
    if (ruolo & 0x20) nodo.titolo = kTitoli[in.byte() % std::size(kTitoli)];
    const std::uint8_t guasto = in.byte();
    nodo.guastoTutto = guasto % 16 == 0;
    nodo.guastoFigli = guasto % 16 == 1;
    if (guasto % 16 == 2) nodo.ritardo = 0.05 * (1 + in.byte() % 8);
    m.lento = m.lento || nodo.ritardo > 0;

    const std::uint8_t figli = in.byte();
    if (figli % 16 == 0) continue;
    if (figli % 16 == 1) {
      nodo.figli = Nodo::Figli::nonLista;
      continue;
    }
    nodo.figli = Nodo::Figli::lista;
    if (figli & 0x80) {
      // A long list from a start and a stride: wide nodes without long inputs.
      const int quanti = in.byte() * 2, inizio = in.byte(), passo = in.byte();
      for (int i = 0; i < quanti; ++i) nodo.elenco.push_back((inizio + i * passo) % n);
    } else {
      for (int i = (figli >> 4) % 8; i > 0; --i) nodo.elenco.push_back(in.byte() % n);
    }
    if ((figli & 0x0C) == 0x0C && !nodo.elenco.empty())
      nodo.intruso = static_cast<int>(in.u16() % nodo.elenco.size());
  }
  const std::uint8_t finestre = in.byte();
  m.finestreLeggibili = finestre % 16 != 0;
  for (int i = 1 + finestre % 4; i > 0; --i) m.finestre.push_back(in.byte() % n);
  return m;
}

// The walk by its rules, over the model. Fills the nodes examined, the
// children requests and the tiles, in order.
void percorsoAtteso(const Modello& m, std::vector<int>& esaminati,
                    std::vector<std::pair<int, long>>& richieste, std::vector<Scheda>& schede) {
  if (!m.finestreLeggibili) return;
  std::vector<int> ordine;
  for (int pass = 0; pass < 2; ++pass) {
    for (int f : m.finestre) {
      const Nodo& nodo = m.nodi[static_cast<std::size_t>(f)];
      const std::string t =
          nodo.titolo && !nodo.guastoTutto ? comune::Minuscolo(*nodo.titolo) : "";
      const bool riunione = t.find("riunione") != std::string::npos ||
                            t.find("meeting") != std::string::npos ||
                            t.find("webinar") != std::string::npos;
      if (riunione == (pass == 0)) ordine.push_back(f);
    }
  }
  for (int f : ordine) {
    std::vector<std::pair<int, int>> coda = {{f, 0}};
    std::vector<bool> visti(m.nodi.size(), false);
    int contati = 0;
    for (std::size_t pos = 0; pos < coda.size();) {
      if (contati >= vedettino::MAX_NODI_PER_FINESTRA) break;
      const auto [i, profondita] = coda[pos++];
      if (visti[static_cast<std::size_t>(i)]) continue;
      visti[static_cast<std::size_t>(i)] = true;
      ++contati;
      VERIFICA(profondita <= vedettino::MAX_PROFONDITA, "il modello scende troppo");
      esaminati.push_back(i);
      const Nodo& nodo = m.nodi[static_cast<std::size_t>(i)];
      if (nodo.guastoTutto) continue;
      if (nodo.ruolo == "AXTabGroup" && nodo.descrizione) {
        if (auto s = vedettino::leggiScheda(*nodo.descrizione)) schede.push_back(*s);
      }
      const long spazio = vedettino::MAX_NODI_PER_FINESTRA - static_cast<long>(coda.size());
      if (profondita >= vedettino::MAX_PROFONDITA || spazio < 1) continue;
      richieste.push_back({i, spazio});
      if (nodo.guastoFigli || nodo.figli != Nodo::Figli::lista) continue;
      const std::size_t presi = std::min(nodo.elenco.size(), static_cast<std::size_t>(spazio));
      if (nodo.intruso >= 0 && static_cast<std::size_t>(nodo.intruso) < presi) continue;
      for (std::size_t k = 0; k < presi; ++k) coda.push_back({nodo.elenco[k], profondita + 1});
    }
    VERIFICA(coda.size() <= static_cast<std::size_t>(vedettino::MAX_NODI_PER_FINESTRA),
             "il modello supera la coda");
  }
}

template <typename T>
bool inizioDi(const std::vector<T>& corto, const std::vector<T>& lungo) {
  return corto.size() <= lungo.size() && std::equal(corto.begin(), corto.end(), lungo.begin());
}

std::string elenco(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s += std::to_string(i) + " ";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  const Modello m = costruisci(in);

  simmac::AxInMemoria ax;
  std::vector<AxElemento> el;
  for (std::size_t i = 0; i < m.nodi.size(); ++i) el.push_back(ax.Nuovo());
  for (std::size_t i = 0; i < m.nodi.size(); ++i) {
    const Nodo& nodo = m.nodi[i];
    if (nodo.ruolo) ax.Imposta(el[i], "AXRole", *nodo.ruolo);
    else if (i % 3 == 0) ax.Imposta(el[i], "AXRole", AxValore(true));  // a role of the wrong type
    if (nodo.descrizione) ax.Imposta(el[i], "AXDescription", *nodo.descrizione);
    else if (i % 2 == 0) ax.Imposta(el[i], "AXDescription", AxValore(3.0));
    if (nodo.titolo) ax.Imposta(el[i], "AXTitle", *nodo.titolo);
    if (nodo.figli == Nodo::Figli::nonLista) ax.Imposta(el[i], "AXChildren", "figli");
    if (nodo.figli == Nodo::Figli::lista) {
      AxValore::Lista lista;
      for (std::size_t k = 0; k < nodo.elenco.size(); ++k) {
        if (static_cast<int>(k) == nodo.intruso) lista.emplace_back("non un elemento");
        else lista.emplace_back(el[static_cast<std::size_t>(nodo.elenco[k])]);
      }
      ax.Imposta(el[i], "AXChildren", std::move(lista));
    }
    if (nodo.guastoTutto) ax.Guasta(el[i], "", piattaforma::kAXErrorCannotComplete);
    if (nodo.guastoFigli) ax.Guasta(el[i], "AXChildren", piattaforma::kAXErrorFailure);
    if (nodo.ritardo > 0) ax.Ritarda(el[i], nodo.ritardo);
  }
  const AxElemento app = ax.Nuovo("AXApplication");
  AxValore::Lista finestre;
  for (int f : m.finestre) finestre.emplace_back(el[static_cast<std::size_t>(f)]);
  if (!m.finestreLeggibili) finestre.emplace_back("non una finestra");
  ax.Imposta(app, "AXWindows", std::move(finestre));

  AxOsservato osservato(ax, el);
  vedettino::Scadenza scadenza(ax.Tempo());
  scadenza.Apri(kGiroMax);
  const double fine = ax.Tempo().Adesso() + kGiroMax;
  const std::vector<Scheda> schede = vedettino::leggiSchede(osservato, app, scadenza);
  const bool scaduto = ax.Tempo().Adesso() > fine;

  std::vector<int> esaminati;
  std::vector<std::pair<int, long>> richieste;
  std::vector<Scheda> attese;
  percorsoAtteso(m, esaminati, richieste, attese);

  VERIFICA(osservato.esaminati.size() <=
               m.finestre.size() * static_cast<std::size_t>(vedettino::MAX_NODI_PER_FINESTRA),
           "esaminati " + std::to_string(osservato.esaminati.size()) + " nodi");
  for (const auto& [i, massimo] : osservato.richiesteFigli)
    VERIFICA(massimo >= 1 && massimo < vedettino::MAX_NODI_PER_FINESTRA,
             "figli chiesti fino a " + std::to_string(massimo));
  const auto caso = [&] {
    return "esaminati [" + elenco(osservato.esaminati) + "] attesi [" + elenco(esaminati) + "]";
  };
  if (!m.lento || !scaduto) {
    VERIFICA(osservato.esaminati == esaminati, caso());
    VERIFICA(osservato.richiesteFigli == richieste, "richieste di figli diverse; " + caso());
    VERIFICA(schede == attese, "schede diverse; " + caso());
  } else {
    VERIFICA(inizioDi(osservato.esaminati, esaminati), "dopo la scadenza; " + caso());
    VERIFICA(inizioDi(osservato.richiesteFigli, richieste), "richieste dopo la scadenza; " + caso());
    VERIFICA(inizioDi(schede, attese), "schede dopo la scadenza; " + caso());
  }
  return 0;
}
