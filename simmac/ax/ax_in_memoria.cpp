/*
 * Simulates the platform's accessibility calls over a graph held in memory. Builder methods add
 * nodes, attributes, children, faults, delays and running applications; the platform-style methods
 * then read that graph through handles that carry only a node number. Reads go through
 * Impl::Entra, which counts the call and the node's reads and advances the manual clock by the
 * node's delay, then through Impl::Leggi, which applies denial, faults and missing attributes in
 * that order. Values handed back are rebuilt by Fresco, so identity must be checked with Uguali
 * and Hash.
 */
#include "simmac/ax_in_memoria.h"

#include <algorithm>
#include <functional>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// A handle: the element's number in the graph. 0 is the system-wide element;
// negative numbers stand for applications that do not exist.
class Maniglia final : public AxOggetto {
 public:
  explicit Maniglia(long numero) : numero(numero) {}
  const long numero;
};

// Null handles and objects that are not a Maniglia map to -1, which every range check treats as
// unknown.
long NumeroDi(const AxElemento& e) {
  auto* m = dynamic_cast<const Maniglia*>(e.get());
  return m ? m->numero : -1;
}

constexpr long kSistema = 0;

// A copy with fresh handles, as the platform hands out new references on
// every read: callers must compare elements with Uguali, not by pointer.
AxValore Fresco(const AxValore& v) {
  if (const AxElemento* e = v.Elemento()) {
    // A null element stays null instead of becoming a handle numbered -1.
    if (!*e) return v;
    return AxValore(AxElemento(std::make_shared<Maniglia>(NumeroDi(*e))));
  }
  // Lists are copied item by item, so elements inside a children list also get fresh handles;
  // other values are returned as they are.
  if (const AxValore::Lista* l = v.Elenco()) {
    AxValore::Lista copia;
    copia.reserve(l->size());
    for (const auto& x : *l) copia.push_back(Fresco(x));
    return AxValore(std::move(copia));
  }
  return v;
}

// One element of the graph: its attributes, the errors forced on its reads, and its per-call cost
// and counters.
struct Nodo {
  std::map<std::string, AxValore> attributi;
  std::map<std::string, AXError> guasti;  // "" = every attribute
  // Seconds added to the manual clock each time a call enters this node, whatever the call's
  // outcome.
  double ritardo = 0;
  // Stored by SetMessagingTimeout and reported by TimeoutDi; the reads in this file do not consult
  // it.
  float timeout = 0;
  // Entries since the last AzzeraChiamate, failed calls included.
  int letture = 0;
};

}  // namespace

// Nodo lives in this file's anonymous namespace, so all state sits behind impl_.
struct AxInMemoria::Impl {
  OrologioManuale orologio;
  std::vector<Nodo> nodi{Nodo{}};  // nodi[0]: the system-wide element
  // Maps a running process to the node that answers for it; Chiudi removes entries but never
  // nodes.
  struct Applicazione {
    std::string bundle;
    AxPid pid;
    long nodo;
  };
  std::vector<Applicazione> applicazioni;
  // Combined with rifiutato differently by Negato and by IsProcessTrusted.
  bool affidabile = true;
  bool rifiutato = false;
  // Call counts keyed by operation name.
  std::map<std::string, int> chiamate;

  // Counts the call and charges its cost; null when the element is unknown.
  Nodo* Entra(const char* operazione, const AxElemento& e) {
    // Counted before the element is checked, so calls on unknown handles still show in Chiamate;
    // the delay is charged before any attribute is looked at.
    ++chiamate[operazione];
    long n = NumeroDi(e);
    if (n < 0 || n >= static_cast<long>(nodi.size())) return nullptr;
    Nodo& nodo = nodi[static_cast<size_t>(n)];
    ++nodo.letture;
    orologio.Avanza(nodo.ritardo);
    return &nodo;
  }

  // The attribute, or the error reading it gives.
  AXError Leggi(const Nodo& nodo, const std::string& attributo, const AxValore** out) const {
    // Order matters: denial outranks every fault, a fault on the named attribute outranks one on
    // the whole element, and only then is a missing attribute reported as unsupported.
    if (Negato()) return kAXErrorAPIDisabled;
    if (auto g = nodo.guasti.find(attributo); g != nodo.guasti.end()) return g->second;
    if (auto g = nodo.guasti.find(""); g != nodo.guasti.end()) return g->second;
    // The pointer handed out refers into the node's map and stays valid only until that node's
    // attributes change.
    auto it = nodo.attributi.find(attributo);
    if (it == nodo.attributi.end()) return kAXErrorAttributeUnsupported;
    *out = &it->second;
    return kAXErrorSuccess;
  }

  // Reads are denied when trust is off or access is refused.
  bool Negato() const { return !affidabile || rifiutato; }

  // nodi.at throws std::out_of_range for an unknown handle, -1 included since it converts to a
  // huge size_t; the builder methods using this have no catch, so the exception reaches the
  // caller.
  Nodo& Di(const AxElemento& e) { return nodi.at(static_cast<size_t>(NumeroDi(e))); }
};

AxInMemoria::AxInMemoria() : impl_(std::make_unique<Impl>()) {}
AxInMemoria::~AxInMemoria() = default;

OrologioManuale& AxInMemoria::Tempo() { return impl_->orologio; }

AxElemento AxInMemoria::Nuovo(const std::string& ruolo, const std::string& titolo,
                              const std::string& descrizione) {
  // The new handle's number is the index just appended, so numbers start at 1 after the
  // system-wide node; empty strings leave that attribute out, and reading it then gives
  // unsupported.
  impl_->nodi.emplace_back();
  auto e = std::make_shared<Maniglia>(static_cast<long>(impl_->nodi.size() - 1));
  if (!ruolo.empty()) Imposta(e, "AXRole", ruolo);
  if (!titolo.empty()) Imposta(e, "AXTitle", titolo);
  if (!descrizione.empty()) Imposta(e, "AXDescription", descrizione);
  return e;
}

void AxInMemoria::Imposta(const AxElemento& e, const std::string& attributo, AxValore valore) {
  impl_->Di(e).attributi[attributo] = std::move(valore);
}

void AxInMemoria::Togli(const AxElemento& e, const std::string& attributo) {
  impl_->Di(e).attributi.erase(attributo);
}

void AxInMemoria::ImpostaFigli(const AxElemento& e, const std::vector<AxElemento>& figli) {
  AxValore::Lista lista;
  for (const auto& f : figli) lista.emplace_back(f);
  // Replaces any earlier children list; Fresco swaps the stored handles for fresh ones on each
  // read.
  Imposta(e, "AXChildren", std::move(lista));
}

void AxInMemoria::AggiungiFiglio(const AxElemento& genitore, const AxElemento& figlio) {
  AxValore& v = impl_->Di(genitore).attributi["AXChildren"];
  // A missing entry, or one holding a non-list value, becomes an empty list before the child is
  // appended.
  if (!v.Elenco()) v = AxValore(AxValore::Lista{});
  std::get<AxValore::Lista>(v.dato).emplace_back(figlio);
}

void AxInMemoria::Guasta(const AxElemento& e, const std::string& attributo, AXError errore) {
  // An empty attribute name faults every attribute of the element.
  impl_->Di(e).guasti[attributo] = errore;
}

void AxInMemoria::Ritarda(const AxElemento& e, double secondi) { impl_->Di(e).ritardo = secondi; }

void AxInMemoria::Avvia(const std::string& bundleId, AxPid pid, const AxElemento& app) {
  // Duplicates are not checked, so the same pid can be listed twice.
  impl_->applicazioni.push_back({bundleId, pid, NumeroDi(app)});
}

void AxInMemoria::Chiudi(AxPid pid) {
  // Removes every entry with this pid; the node remains, so handles already held to it keep
  // reading.
  std::erase_if(impl_->applicazioni, [pid](const Impl::Applicazione& a) { return a.pid == pid; });
}

void AxInMemoria::ImpostaAffidabile(bool affidabile) { impl_->affidabile = affidabile; }

void AxInMemoria::ImpostaRifiutato(bool rifiutato) { impl_->rifiutato = rifiutato; }

int AxInMemoria::Chiamate(const std::string& operazione) const {
  auto it = impl_->chiamate.find(operazione);
  return it == impl_->chiamate.end() ? 0 : it->second;
}

int AxInMemoria::ChiamateTotali() const {
  int n = 0;
  for (const auto& [operazione, c] : impl_->chiamate) n += c;
  return n;
}

int AxInMemoria::LettureDi(const AxElemento& e) const {
  long n = NumeroDi(e);
  if (n < 0 || n >= static_cast<long>(impl_->nodi.size())) return 0;
  return impl_->nodi[static_cast<size_t>(n)].letture;
}

// Clears counters only; the clock and the graph stay as they are.
void AxInMemoria::AzzeraChiamate() {
  impl_->chiamate.clear();
  for (auto& n : impl_->nodi) n.letture = 0;
}

float AxInMemoria::TimeoutDi(const AxElemento& e) const {
  long n = NumeroDi(e);
  if (n < 0 || n >= static_cast<long>(impl_->nodi.size())) return 0;
  return impl_->nodi[static_cast<size_t>(n)].timeout;
}

// The system-wide node is not counted.
std::size_t AxInMemoria::Elementi() const { return impl_->nodi.size() - 1; }

// Neither trust nor refusal is checked, so listing works while reads are denied.
std::vector<AxPid> AxInMemoria::ApplicazioniConBundle(const std::string& bundleId) try {
  ++impl_->chiamate["ApplicazioniConBundle"];
  std::vector<AxPid> pids;
  for (const auto& a : impl_->applicazioni)
    if (a.bundle == bundleId) pids.push_back(a.pid);
  return pids;
} catch (...) {
  return {};
}

bool AxInMemoria::IsProcessTrusted() try {
  ++impl_->chiamate["IsProcessTrusted"];
  // Refusal reports trusted even with trust off, while Negato still blocks every read in that
  // state.
  return impl_->affidabile || impl_->rifiutato;
} catch (...) {
  return false;
}

// Not counted and no delay charged; handle 0 reaches nodi[0].
AxElemento AxInMemoria::CreateSystemWide() try {
  return std::make_shared<Maniglia>(kSistema);
} catch (...) {
  return nullptr;
}

// A listed pid maps to its node. An unknown pid gives -1 - pid, negative for any non-negative pid:
// 77 gives -78 and 0 gives -1, so Entra rejects it as an unknown element.
AxElemento AxInMemoria::CreateApplication(AxPid pid) try {
  ++impl_->chiamate["CreateApplication"];
  for (const auto& a : impl_->applicazioni)
    if (a.pid == pid) return std::make_shared<Maniglia>(a.nodo);
  // As on the platform, creating always works; reads on it then fail.
  return std::make_shared<Maniglia>(-1 - static_cast<long>(pid));
} catch (...) {
  return nullptr;
}

AXError AxInMemoria::SetMessagingTimeout(const AxElemento& e, float secondi) try {
  Nodo* nodo = impl_->Entra("SetMessagingTimeout", e);
  if (!nodo) return kAXErrorInvalidUIElement;
  // The element is checked before the argument, so an unknown element with a negative value gives
  // kAXErrorInvalidUIElement; denial does not apply here.
  if (secondi < 0) return kAXErrorIllegalArgument;
  nodo->timeout = secondi;
  return kAXErrorSuccess;
} catch (...) {
  return kAXErrorFailure;
}

AXError AxInMemoria::CopyAttributeValue(const AxElemento& e, const std::string& attributo,
                                    AxValore* valore) try {
  Nodo* nodo = impl_->Entra("CopyAttributeValue", e);
  if (!nodo) return kAXErrorInvalidUIElement;
  const AxValore* v = nullptr;
  // The node's delay has already been charged, even when this read fails.
  if (AXError err = impl_->Leggi(*nodo, attributo, &v); err != kAXErrorSuccess) return err;
  *valore = Fresco(*v);
  return kAXErrorSuccess;
} catch (...) {
  return kAXErrorFailure;
}

AXError AxInMemoria::CopyAttributeValues(const AxElemento& e, const std::string& attributo,
                                          long inizio, long massimo,
                                          std::vector<AxValore>* valori) try {
  Nodo* nodo = impl_->Entra("CopyAttributeValues", e);
  if (!nodo) return kAXErrorInvalidUIElement;
  // Arguments are checked before denial and faults, so a negative range fails with
  // kAXErrorIllegalArgument even when reads are refused.
  if (inizio < 0 || massimo < 0) return kAXErrorIllegalArgument;
  const AxValore* v = nullptr;
  if (AXError err = impl_->Leggi(*nodo, attributo, &v); err != kAXErrorSuccess) return err;
  const AxValore::Lista* lista = v->Elenco();
  // A non-list attribute, such as a role string, makes a range read illegal.
  if (!lista) return kAXErrorIllegalArgument;
  // On every failure above valori keeps its old contents; it is cleared only once the read
  // succeeds.
  valori->clear();
  // At most massimo items from inizio: with five children, inizio 1 and massimo 3 give indices 1
  // to 3, inizio 4 and massimo 10 give only index 4, and an inizio past the end gives an empty
  // success.
  for (long i = inizio; i < static_cast<long>(lista->size()) && i - inizio < massimo; ++i)
    valori->push_back(Fresco((*lista)[static_cast<size_t>(i)]));
  return kAXErrorSuccess;
} catch (...) {
  return kAXErrorFailure;
}

AXError AxInMemoria::CopyMultipleAttributeValues(const AxElemento& e,
                                            const std::vector<std::string>& attributi,
                                            std::vector<AxValore>* valori) try {
  Nodo* nodo = impl_->Entra("CopyMultipleAttributeValues", e);
  if (!nodo) return kAXErrorInvalidUIElement;
  // Denial is checked first so it fails the whole call, rather than filling each slot with the
  // error Leggi would give.
  if (impl_->Negato()) return kAXErrorAPIDisabled;
  // A fault on every attribute fails the whole call; one on a single
  // attribute leaves an error value in its place.
  if (auto g = nodo->guasti.find(""); g != nodo->guasti.end()) return g->second;
  // Cleared only after the whole-call checks, so a failed call leaves valori untouched.
  valori->clear();
  for (const auto& a : attributi) {
    const AxValore* v = nullptr;
    AXError err = impl_->Leggi(*nodo, a, &v);
    if (err != kAXErrorSuccess)
      valori->emplace_back(AxErroreValore{err});
    else
      valori->push_back(Fresco(*v));
  }
  return kAXErrorSuccess;
} catch (...) {
  return kAXErrorFailure;
}

bool AxInMemoria::Uguali(const AxElemento& a, const AxElemento& b) try {
  // Two nulls are equal and a null never equals a handle; otherwise only node numbers count, so
  // fresh handles from different reads compare equal.
  if (!a || !b) return !a && !b;
  return NumeroDi(a) == NumeroDi(b);
} catch (...) {
  return false;
}

std::size_t AxInMemoria::Hash(const AxElemento& e) try {
  // Hashes the same number Uguali compares, so equal handles hash alike; null hashes to 0.
  return e ? std::hash<long>{}(NumeroDi(e)) : 0;
} catch (...) {
  return 0;
}

}  // namespace simmac
