// The shared simulated Mac's accessibility: the member "ax" of the state
// folder's document (layout in simmac/ax_zoom.h), read afresh whenever the
// file changed, so a test or macsim can change Zoom under a running program.
//
// An element is named by its application's pid and the path of steps from
// the application element; a handle whose path no longer exists reads as an
// invalid element, as a vanished window does on a Mac. Elements that carry a
// "ritardo" make every call on them take that long for real; a call that
// would take longer than the messaging timeout fails with
// kAXErrorCannotComplete once the timeout has passed.
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "condiviso/ax_protetto.h"
#include "piattaforma/ax.h"
#include "simmac/ax_condiviso.h"
#include "simmac/stato_condiviso.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Steps: n >= 0 the n-th of "figli"; kBarra the menu bar; kFinestra - n the
// n-th window.
constexpr int kBarra = -1;
// Window n is encoded as -2-n, so window 0 is -2 and window 3 is -5; Passo recovers n as kFinestra
// - passo.
constexpr int kFinestra = -2;
// Used when neither the application nor the system-wide element has a positive timeout.
constexpr float kTimeoutPredefinito = 6.0f;  // the platform's own default

// A handle holds no JSON, only its identity: system flag, pid and path. Each call therefore walks
// the current document again, which is how a handle goes stale.
class ElementoCondiviso final : public AxOggetto {
 public:
  ElementoCondiviso(bool sistema, AxPid pid, std::vector<int> passi)
      : sistema(sistema), pid(pid), passi(std::move(passi)) {}
  const bool sistema;
  const AxPid pid;
  const std::vector<int> passi;
};

// Yields null for an empty handle or one not made here; callers treat that as an illegal argument
// or as unequal.
const ElementoCondiviso* Come(const AxElemento& e) {
  return dynamic_cast<const ElementoCondiviso*>(e.get());
}

// Maps scalar JSON to AxValore; arrays and objects become a value without contents.
AxValore DaJson(const nlohmann::json& j) {
  if (j.is_string()) return AxValore(j.get<std::string>());
  if (j.is_boolean()) return AxValore(j.get<bool>());
  if (j.is_number()) return AxValore(j.get<double>());
  return AxValore();  // null and anything else: present without a value
}

// The member as a pid, when it is one.
std::optional<AxPid> Intero(const nlohmann::json& j, const char* chiave) {
  // Gives nullopt for a non-object, a missing pid or a pid that is not an integer.
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(chiave);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<AxPid>();
}

// Each call takes a fresh snapshot of the shared document, so edits to the file show up on the
// next call. Timeouts are the only state kept here, guarded by mutex_.
class AxSuStato final : public Ax {
 public:
  AxSuStato(const std::string& cartella, piattaforma::Orologio& orologio)
      : stato_(cartella), orologio_(orologio) {}

  // An application counts only when its "bundle" equals bundleId and it carries an integer pid.
  std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) override {
    std::shared_ptr<const nlohmann::json> doc = stato_.Istantanea();
    std::vector<AxPid> pids;
    for (const auto& a : Applicazioni(*doc))
      if (auto b = a.find("bundle"); b != a.end() && *b == bundleId && Intero(a, "pid"))
        pids.push_back(*Intero(a, "pid"));
    return pids;
  }

  // Reports true when either flag is set. A "rifiutato" state therefore reads as trusted here,
  // while Entra refuses every read with kAXErrorAPIDisabled.
  bool IsProcessTrusted() override {
    std::shared_ptr<const nlohmann::json> doc = stato_.Istantanea();
    return Affidabile(*doc) || Rifiutato(*doc);
  }

  AxElemento CreateSystemWide() override {
    return std::make_shared<ElementoCondiviso>(true, 0, std::vector<int>{});
  }

  AxElemento CreateApplication(AxPid pid) override {
    return std::make_shared<ElementoCondiviso>(false, pid, std::vector<int>{});
  }

  // The system-wide element sets the global timeout. Any element of an application sets that pid's
  // timeout, whatever its path. Zero is accepted, and TimeoutPer then falls back.
  AXError SetMessagingTimeout(const AxElemento& e, float secondi) override {
    const ElementoCondiviso* el = Come(e);
    if (!el || secondi < 0) return kAXErrorIllegalArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    if (el->sistema)
      timeoutGlobale_ = secondi;
    else
      timeoutApp_[el->pid] = secondi;  // covers every element of that application
    return kAXErrorSuccess;
  }

  AXError CopyAttributeValue(const AxElemento& e, const std::string& attributo,
                         AxValore* valore) override {
    std::shared_ptr<const nlohmann::json> doc;
    const nlohmann::json* nodo = nullptr;
    if (AXError err = Entra(e, &doc, &nodo); err != kAXErrorSuccess) return err;
    return Attributo(*Come(e), *nodo, attributo, valore);
  }

  // Returns at most massimo items starting at inizio, and a start past the end gives an empty list
  // with success. Example: a five-item list with inizio 3 and massimo 10 yields items 3 and 4.
  AXError CopyAttributeValues(const AxElemento& e, const std::string& attributo, long inizio,
                               long massimo, std::vector<AxValore>* valori) override {
    if (inizio < 0 || massimo < 0) return kAXErrorIllegalArgument;
    std::shared_ptr<const nlohmann::json> doc;
    const nlohmann::json* nodo = nullptr;
    if (AXError err = Entra(e, &doc, &nodo); err != kAXErrorSuccess) return err;
    AxValore tutto;
    if (AXError err = Attributo(*Come(e), *nodo, attributo, &tutto); err != kAXErrorSuccess)
      return err;
    const AxValore::Lista* lista = tutto.Elenco();
    if (!lista) return kAXErrorIllegalArgument;
    valori->clear();
    for (long i = inizio; i < static_cast<long>(lista->size()) && i - inizio < massimo; ++i)
      valori->push_back((*lista)[static_cast<size_t>(i)]);
    return kAXErrorSuccess;
  }

  // A failing attribute becomes an AxErroreValore in its slot. The call as a whole fails only when
  // the element itself cannot be reached.
  AXError CopyMultipleAttributeValues(const AxElemento& e, const std::vector<std::string>& attributi,
                                 std::vector<AxValore>* valori) override {
    std::shared_ptr<const nlohmann::json> doc;
    const nlohmann::json* nodo = nullptr;
    if (AXError err = Entra(e, &doc, &nodo); err != kAXErrorSuccess) return err;
    valori->clear();
    for (const auto& a : attributi) {
      AxValore v;
      AXError err = Attributo(*Come(e), *nodo, a, &v);
      if (err != kAXErrorSuccess) v = AxValore(AxErroreValore{err});
      valori->push_back(std::move(v));
    }
    return kAXErrorSuccess;
  }

  // Two empty handles are equal. Handles are compared by path, so separately created handles for
  // the same element compare equal.
  bool Uguali(const AxElemento& a, const AxElemento& b) override {
    if (!a || !b) return !a && !b;
    const ElementoCondiviso* x = Come(a);
    const ElementoCondiviso* y = Come(b);
    if (!x || !y) return false;
    return x->sistema == y->sistema && x->pid == y->pid && x->passi == y->passi;
  }

  // Mixes the same three fields Uguali compares, so equal handles hash alike.
  std::size_t Hash(const AxElemento& e) override {
    const ElementoCondiviso* x = Come(e);
    if (!x) return 0;
    std::size_t h = std::hash<int>{}(x->pid) ^ (x->sistema ? 0x9e3779b9u : 0u);
    for (int p : x->passi) h = h * 1000003u ^ std::hash<int>{}(p);
    return h;
  }

 private:
  // A missing or non-object "ax" yields a shared empty object, so every lookup simply finds
  // nothing.
  static const nlohmann::json& Membro(const nlohmann::json& doc) {
    static const nlohmann::json vuoto = nlohmann::json::object();
    auto it = doc.find("ax");
    return it != doc.end() && it->is_object() ? *it : vuoto;
  }

  static bool Vero(const nlohmann::json& doc, const char* chiave) {
    const nlohmann::json& ax = Membro(doc);
    auto it = ax.find(chiave);
    return it != ax.end() && it->is_boolean() && it->get<bool>();
  }
  static bool Affidabile(const nlohmann::json& doc) { return Vero(doc, "affidabile"); }
  static bool Rifiutato(const nlohmann::json& doc) { return Vero(doc, "rifiutato"); }

  // Returns copies of the object entries and skips anything else in the list.
  static std::vector<nlohmann::json> Applicazioni(const nlohmann::json& doc) {
    const nlohmann::json& ax = Membro(doc);
    auto it = ax.find("applicazioni");
    if (it == ax.end() || !it->is_array()) return {};
    std::vector<nlohmann::json> applicazioni;
    for (const auto& a : *it)
      if (a.is_object()) applicazioni.push_back(a);
    return applicazioni;
  }

  // Reads the document, finds the element, and spends its delay. On
  // success *nodo points into *doc.
  AXError Entra(const AxElemento& e, std::shared_ptr<const nlohmann::json>* doc,
                const nlohmann::json** nodo) {
    // The order is snapshot, trust check, system element refused, application by pid, path walk,
    // delay, then the object check. *doc keeps the snapshot alive, so *nodo stays valid for as
    // long as the caller holds it.
    const ElementoCondiviso* el = Come(e);
    if (!el) return kAXErrorIllegalArgument;
    *doc = stato_.Istantanea();
    if (!Affidabile(**doc) || Rifiutato(**doc)) return kAXErrorAPIDisabled;
    if (el->sistema) return kAXErrorAttributeUnsupported;  // nothing is read from it here
    const nlohmann::json* corrente = nullptr;
    const nlohmann::json& ax = Membro(**doc);
    if (auto applicazioni = ax.find("applicazioni");
        applicazioni != ax.end() && applicazioni->is_array())
      for (const auto& a : *applicazioni)
        if (Intero(a, "pid") == el->pid) {
          // Only the first application with this pid is used; if it has no "elemento", the handle
          // is invalid.
          if (auto it = a.find("elemento"); it != a.end()) corrente = &*it;
          break;
        }
    if (!corrente) return kAXErrorInvalidUIElement;
    for (int passo : el->passi) {
      corrente = Passo(*corrente, passo);
      if (!corrente) return kAXErrorInvalidUIElement;
    }
    double ritardo = 0;
    if (corrente->is_object())
      if (auto r = corrente->find("ritardo"); r != corrente->end() && r->is_number())
        ritardo = r->get<double>();
    // Example: with ritardo 10 and a timeout of 6, it sleeps 6 and fails with
    // kAXErrorCannotComplete; with ritardo 2 it sleeps 2 and goes on.
    if (ritardo > 0) {
      double timeout = TimeoutPer(el->pid);
      if (ritardo > timeout) {
        orologio_.Dormi(timeout);
        return kAXErrorCannotComplete;
      }
      orologio_.Dormi(ritardo);
    }
    if (!corrente->is_object()) return kAXErrorInvalidUIElement;
    *nodo = corrente;
    return kAXErrorSuccess;
  }

  // The menu bar is a single member, not a list, and is returned as it is. Any other negative step
  // selects a window.
  static const nlohmann::json* Passo(const nlohmann::json& nodo, int passo) {
    if (!nodo.is_object()) return nullptr;
    const char* chiave = passo >= 0 ? "figli" : passo == kBarra ? "barraMenu" : "finestre";
    auto it = nodo.find(chiave);
    if (it == nodo.end()) return nullptr;
    if (passo == kBarra) return &*it;
    size_t indice = static_cast<size_t>(passo >= 0 ? passo : kFinestra - passo);
    if (!it->is_array() || indice >= it->size()) return nullptr;
    return &(*it)[indice];
  }

  // A positive per-application value wins. Otherwise the global value applies, then the default.
  // Example: an application set to 0 with a global of 3 gives 3.
  double TimeoutPer(AxPid pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timeoutApp_.find(pid);
    float t = it != timeoutApp_.end() ? it->second : timeoutGlobale_;
    return t > 0 ? t : timeoutGlobale_ > 0 ? timeoutGlobale_ : kTimeoutPredefinito;
  }

  // A child handle is the parent's path plus one step, tied to the same pid.
  AxElemento Figlio(const ElementoCondiviso& el, int passo) {
    std::vector<int> passi = el.passi;
    passi.push_back(passo);
    return std::make_shared<ElementoCondiviso>(false, el.pid, std::move(passi));
  }

  // Lookup order: the four simple attributes, then children or windows, then the menu bar, then
  // the free "attributi" object; anything else is unsupported.
  AXError Attributo(const ElementoCondiviso& el, const nlohmann::json& nodo,
                    const std::string& attributo, AxValore* valore) {
    static const std::map<std::string, std::string> kSemplici = {
        {"AXRole", "ruolo"},
        {"AXTitle", "titolo"},
        {"AXDescription", "descrizione"},
        {"AXEnabled", "abilitato"}};
    if (auto s = kSemplici.find(attributo); s != kSemplici.end()) {
      auto it = nodo.find(s->second);
      if (it == nodo.end()) return kAXErrorNoValue;
      *valore = DaJson(*it);
      return kAXErrorSuccess;
    }
    if (attributo == "AXChildren" || attributo == "AXWindows") {
      bool finestre = attributo == "AXWindows";
      auto it = nodo.find(finestre ? "finestre" : "figli");
      // Missing "figli" reads as an empty list, while missing "finestre" reads as unsupported.
      if (it == nodo.end()) {
        if (finestre) return kAXErrorAttributeUnsupported;
        *valore = AxValore(AxValore::Lista{});
        return kAXErrorSuccess;
      }
      if (!it->is_array()) {
        *valore = DaJson(*it);  // a value of the wrong type, on purpose
        return kAXErrorSuccess;
      }
      AxValore::Lista lista;
      // Child i gets step i and window i gets kFinestra - i, so Passo can find each again.
      for (size_t i = 0; i < it->size(); ++i)
        lista.emplace_back(Figlio(el, finestre ? kFinestra - static_cast<int>(i)
                                               : static_cast<int>(i)));
      *valore = AxValore(std::move(lista));
      return kAXErrorSuccess;
    }
    if (attributo == "AXMenuBar") {
      auto it = nodo.find("barraMenu");
      // An object becomes a handle to the bar; any other value is returned as it stands.
      if (it == nodo.end()) return kAXErrorNoValue;
      *valore = it->is_object() ? AxValore(Figlio(el, kBarra)) : DaJson(*it);
      return kAXErrorSuccess;
    }
    if (auto altri = nodo.find("attributi"); altri != nodo.end() && altri->is_object()) {
      if (auto it = altri->find(attributo); it != altri->end()) {
        *valore = DaJson(*it);
        return kAXErrorSuccess;
      }
    }
    return kAXErrorAttributeUnsupported;
  }

  StatoCondiviso stato_;
  piattaforma::Orologio& orologio_;
  std::mutex mutex_;
  // Starts at the default, so an application with no timeout of its own still has a limit.
  float timeoutGlobale_ = kTimeoutPredefinito;
  // Keyed by pid; an entry applies to every element of that application.
  std::map<AxPid, float> timeoutApp_;
};

// A machine without the shared Mac: nothing runs, nothing is trusted.
class AxVuoto final : public Ax {
 public:
  std::vector<AxPid> ApplicazioniConBundle(const std::string&) override { return {}; }
  bool IsProcessTrusted() override { return false; }
  AxElemento CreateSystemWide() override {
    return std::make_shared<ElementoCondiviso>(true, 0, std::vector<int>{});
  }
  AxElemento CreateApplication(AxPid pid) override {
    return std::make_shared<ElementoCondiviso>(false, pid, std::vector<int>{});
  }
  AXError SetMessagingTimeout(const AxElemento&, float s) override {
    return s < 0 ? kAXErrorIllegalArgument : kAXErrorSuccess;
  }
  AXError CopyAttributeValue(const AxElemento&, const std::string&, AxValore*) override {
    return kAXErrorAPIDisabled;
  }
  AXError CopyAttributeValues(const AxElemento&, const std::string&, long, long,
                               std::vector<AxValore>*) override {
    return kAXErrorAPIDisabled;
  }
  AXError CopyMultipleAttributeValues(const AxElemento&, const std::vector<std::string>&,
                                 std::vector<AxValore>*) override {
    return kAXErrorAPIDisabled;
  }
  // Compares pointers, so only the very same handle object is equal to itself.
  bool Uguali(const AxElemento& a, const AxElemento& b) override { return a == b; }
  std::size_t Hash(const AxElemento& e) override { return std::hash<const void*>{}(e.get()); }
};

}  // namespace

std::unique_ptr<Ax> AxCondiviso(const std::string& cartella, piattaforma::Orologio& orologio) {
  std::unique_ptr<Ax> dentro;
  try {
    dentro = std::make_unique<AxSuStato>(cartella, orologio);
  } catch (...) {
    // A Mac that cannot be set up fails every call instead of the program.
  }
  return AxProtetto(std::move(dentro));
}

}  // namespace simmac

namespace piattaforma {

Ax& SystemAx() {
  // Built once, on the first call. MAC_SIMULATO is read only then, so later changes to the
  // environment have no effect.
  static std::unique_ptr<Ax> ax = [] {
    const char* cartella = std::getenv("MAC_SIMULATO");
    // An empty variable counts as unset.
    if (cartella && *cartella) return simmac::AxCondiviso(cartella, OrologioDiSistema());
    return std::unique_ptr<Ax>(std::make_unique<simmac::AxVuoto>());
  }();
  return *ax;
}

}  // namespace piattaforma
