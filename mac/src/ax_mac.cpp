// The platform's accessibility side on a real Mac: the macOS accessibility
// interface (AXUIElement) for elements and attribute reads, AXIsProcessTrusted
// for the permission, and the process table (through applicazioni_mac.cpp)
// to find applications by bundle identifier.
//
// Ownership follows Core Foundation's Create/Copy rule: every reference a
// Create or Copy call hands us is released on every path, by a holder that
// owns it from the moment it arrives; values read out of a container we do
// not own (Get rule) are retained before an element handle keeps them.
//
// Failures are AXError values. Nothing leaves an entry point as an
// exception: running out of memory is kAXErrorFailure (or an empty answer
// where the interface has no error to give).

// ApplicationServices brings in Carbon's AssertMacros.h, whose historical
// lower-case macros (check, verify, require) would shadow ordinary names in
// the C++ headers that follow; this documented switch turns them off.
#ifndef __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES
#define __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES 0
#endif
#include <ApplicationServices/ApplicationServices.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "applicazioni_mac.h"
#include "possesso_cf.h"
#include "piattaforma/ax.h"

// Our error numbers are the platform's own: a value passes through unchanged
// in both directions.
static_assert(sizeof(::AXError) == sizeof(piattaforma::AXError));
static_assert(piattaforma::kAXErrorSuccess == ::kAXErrorSuccess);
static_assert(piattaforma::kAXErrorFailure == ::kAXErrorFailure);
static_assert(piattaforma::kAXErrorIllegalArgument == ::kAXErrorIllegalArgument);
static_assert(piattaforma::kAXErrorInvalidUIElement == ::kAXErrorInvalidUIElement);
static_assert(piattaforma::kAXErrorCannotComplete == ::kAXErrorCannotComplete);
static_assert(piattaforma::kAXErrorAttributeUnsupported == ::kAXErrorAttributeUnsupported);
static_assert(piattaforma::kAXErrorAPIDisabled == ::kAXErrorAPIDisabled);
static_assert(piattaforma::kAXErrorNoValue == ::kAXErrorNoValue);
// The older name of the error wrapper type is the same value as the one used
// below.
static_assert(kAXValueAXErrorType == kAXValueTypeAXError);
static_assert(sizeof(pid_t) == sizeof(piattaforma::AxPid) && std::is_signed_v<pid_t>);
static_assert(std::is_same_v<piattaforma::AxPid, std::int32_t>,
              "applicazioni_mac.h hands out std::int32_t pids");
static_assert(sizeof(CFHashCode) <= sizeof(std::size_t));

namespace {

using piattaforma::AxElemento;
using piattaforma::AxErroreValore;
using piattaforma::AxOggetto;
using piattaforma::AxPid;
using piattaforma::AxValore;

template <typename Ref>
using Possesso = mac::PossessoCF<Ref>;

// An element handle: one retained AXUIElementRef, released with the handle.
class ElementoMac final : public AxOggetto {
 public:
  explicit ElementoMac(Possesso<AXUIElementRef> riferimento)
      : riferimento_(std::move(riferimento)) {}
  AXUIElementRef Riferimento() const { return riferimento_.get(); }

 private:
  const Possesso<AXUIElementRef> riferimento_;
};

// The reference behind a handle; null for a null handle or one that another
// implementation made.
AXUIElementRef RiferimentoDi(const AxElemento& elemento) {
  const auto* nostro = dynamic_cast<const ElementoMac*>(elemento.get());
  return nostro ? nostro->Riferimento() : nullptr;
}

// Takes over a reference received under the Create/Copy rule. A null
// reference gives a null handle. Throws std::bad_alloc only after the
// reference has been released.
AxElemento Avvolgi(AXUIElementRef creato) {
  Possesso<AXUIElementRef> riferimento(creato);
  if (!riferimento) return nullptr;
  return std::make_shared<const ElementoMac>(std::move(riferimento));
}

// A CFString of the UTF-8 text; null when the text is not valid UTF-8.
Possesso<CFStringRef> StringaCf(const std::string& testo) {
  return Possesso<CFStringRef>(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(testo.data()),
                              static_cast<CFIndex>(testo.size()), kCFStringEncodingUTF8, false));
}

// The whole string as UTF-8. A character the conversion cannot carry (such
// as a lone surrogate) becomes '?' instead of cutting the text short.
std::string TestoDi(CFStringRef stringa) {
  const CFRange tutto = CFRangeMake(0, CFStringGetLength(stringa));
  CFIndex byte = 0;
  CFStringGetBytes(stringa, tutto, kCFStringEncodingUTF8, '?', false, nullptr, 0, &byte);
  std::string testo(static_cast<std::size_t>(byte), '\0');
  if (byte > 0) {
    CFIndex scritti = 0;
    CFStringGetBytes(stringa, tutto, kCFStringEncodingUTF8, '?', false,
                     reinterpret_cast<UInt8*>(testo.data()), byte, &scritti);
    testo.resize(static_cast<std::size_t>(scritti));
  }
  return testo;
}

// Lists nested deeper than this are not followed: a hostile application
// could otherwise exhaust our stack with its value.
constexpr int kProfonditaMassima = 32;

// A value the caller does not own (Get rule) as an AxValore: text, boolean,
// number, element, or list of these; anything else is absent.
AxValore Converti(CFTypeRef valore, int profondita = 0) {
  if (!valore) return AxValore();
  const CFTypeID tipo = CFGetTypeID(valore);
  if (tipo == CFStringGetTypeID()) return AxValore(TestoDi(static_cast<CFStringRef>(valore)));
  // Booleans are checked before numbers: they are a type of their own.
  if (tipo == CFBooleanGetTypeID())
    return AxValore(CFBooleanGetValue(static_cast<CFBooleanRef>(valore)) != 0);
  if (tipo == CFNumberGetTypeID()) {
    // A value that a double cannot hold exactly still comes back as the
    // nearest double (the call then answers false), which is what we want.
    double numero = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(valore), kCFNumberDoubleType, &numero);
    return AxValore(numero);
  }
  if (tipo == AXUIElementGetTypeID()) {
    // The value belongs to its container: the handle keeps its own reference.
    return AxValore(Avvolgi(static_cast<AXUIElementRef>(CFRetain(valore))));
  }
  if (tipo == CFArrayGetTypeID()) {
    if (profondita >= kProfonditaMassima) return AxValore();
    const auto elenco = static_cast<CFArrayRef>(valore);
    const CFIndex quanti = CFArrayGetCount(elenco);
    AxValore::Lista lista;
    lista.reserve(static_cast<std::size_t>(quanti));
    for (CFIndex i = 0; i < quanti; ++i)
      lista.push_back(Converti(CFArrayGetValueAtIndex(elenco, i), profondita + 1));
    return AxValore(std::move(lista));
  }
  return AxValore();
}

// One entry of a multiple read: an attribute that could not be read comes
// back as an AXValue wrapping its AXError.
AxValore ConvertiVoce(CFTypeRef valore) {
  if (valore && CFGetTypeID(valore) == AXValueGetTypeID()) {
    const auto avvolto = static_cast<AXValueRef>(valore);
    if (AXValueGetType(avvolto) == kAXValueTypeAXError) {
      ::AXError errore = ::kAXErrorFailure;
      if (!AXValueGetValue(avvolto, kAXValueTypeAXError, &errore)) errore = ::kAXErrorFailure;
      return AxValore(AxErroreValore{errore});
    }
  }
  return Converti(valore);
}

// Every element of an array the caller does not own, converted.
std::vector<AxValore> ConvertiElenco(CFArrayRef elenco, AxValore (*converti)(CFTypeRef)) {
  std::vector<AxValore> valori;
  if (!elenco) return valori;
  const CFIndex quanti = CFArrayGetCount(elenco);
  valori.reserve(static_cast<std::size_t>(quanti));
  for (CFIndex i = 0; i < quanti; ++i)
    valori.push_back(converti(CFArrayGetValueAtIndex(elenco, i)));
  return valori;
}

AxValore ConvertiSemplice(CFTypeRef valore) { return Converti(valore); }

class AxMac final : public piattaforma::Ax {
 public:
  std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) override {
    std::vector<AxPid> pids;
    // Out of memory: no application found, the only failure this call can
    // express.
    if (!mac::PidApplicazioniConBundle(bundleId, &pids)) return {};
    return pids;
  }

  // Never the prompting variant: a helper process must not put up the
  // system's permission dialog by itself.
  bool IsProcessTrusted() override { return AXIsProcessTrusted() != 0; }

  AxElemento CreateSystemWide() override {
    try {
      return Avvolgi(AXUIElementCreateSystemWide());
    } catch (const std::exception&) {
      return nullptr;  // a null handle: every call on it is an illegal argument
    }
  }

  AxElemento CreateApplication(AxPid pid) override {
    try {
      return Avvolgi(AXUIElementCreateApplication(static_cast<pid_t>(pid)));
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  piattaforma::AXError SetMessagingTimeout(const AxElemento& elemento, float secondi) override {
    const AXUIElementRef riferimento = RiferimentoDi(elemento);
    if (!riferimento) return piattaforma::kAXErrorIllegalArgument;
    return AXUIElementSetMessagingTimeout(riferimento, secondi);
  }

  piattaforma::AXError CopyAttributeValue(const AxElemento& elemento, const std::string& attributo,
                                      AxValore* valore) override {
    const AXUIElementRef riferimento = RiferimentoDi(elemento);
    if (!riferimento || !valore) return piattaforma::kAXErrorIllegalArgument;
    try {
      const Possesso<CFStringRef> nome = StringaCf(attributo);
      if (!nome) return piattaforma::kAXErrorIllegalArgument;
      CFTypeRef copiato = nullptr;
      const ::AXError errore = AXUIElementCopyAttributeValue(riferimento, nome.get(), &copiato);
      const Possesso<CFTypeRef> letto(copiato);
      if (errore != ::kAXErrorSuccess) return errore;
      *valore = Converti(letto.get());
      return piattaforma::kAXErrorSuccess;
    } catch (const std::exception&) {
      return piattaforma::kAXErrorFailure;
    }
  }

  piattaforma::AXError CopyAttributeValues(const AxElemento& elemento,
                                            const std::string& attributo, long inizio, long massimo,
                                            std::vector<AxValore>* valori) override {
    const AXUIElementRef riferimento = RiferimentoDi(elemento);
    if (!riferimento || !valori || inizio < 0 || massimo < 0)
      return piattaforma::kAXErrorIllegalArgument;
    try {
      const Possesso<CFStringRef> nome = StringaCf(attributo);
      if (!nome) return piattaforma::kAXErrorIllegalArgument;
      CFArrayRef copiato = nullptr;
      const ::AXError errore =
          AXUIElementCopyAttributeValues(riferimento, nome.get(), static_cast<CFIndex>(inizio),
                                         static_cast<CFIndex>(massimo), &copiato);
      const Possesso<CFArrayRef> letti(copiato);
      if (errore != ::kAXErrorSuccess) return errore;
      *valori = ConvertiElenco(letti.get(), &ConvertiSemplice);
      return piattaforma::kAXErrorSuccess;
    } catch (const std::exception&) {
      return piattaforma::kAXErrorFailure;
    }
  }

  piattaforma::AXError CopyMultipleAttributeValues(const AxElemento& elemento,
                                              const std::vector<std::string>& attributi,
                                              std::vector<AxValore>* valori) override {
    const AXUIElementRef riferimento = RiferimentoDi(elemento);
    if (!riferimento || !valori) return piattaforma::kAXErrorIllegalArgument;
    try {
      // The names live in holders until the array, which retains them, exists.
      std::vector<Possesso<CFStringRef>> nomi;
      std::vector<const void*> puntatori;
      nomi.reserve(attributi.size());
      puntatori.reserve(attributi.size());
      for (const std::string& attributo : attributi) {
        nomi.push_back(StringaCf(attributo));
        if (!nomi.back()) return piattaforma::kAXErrorIllegalArgument;
        puntatori.push_back(nomi.back().get());
      }
      const Possesso<CFArrayRef> richiesta(CFArrayCreate(kCFAllocatorDefault, puntatori.data(),
                                                         static_cast<CFIndex>(puntatori.size()),
                                                         &kCFTypeArrayCallBacks));
      if (!richiesta) return piattaforma::kAXErrorFailure;
      // Options 0: an attribute that fails leaves an error in its place
      // instead of ending the whole read.
      CFArrayRef copiato = nullptr;
      const ::AXError errore =
          AXUIElementCopyMultipleAttributeValues(riferimento, richiesta.get(), 0, &copiato);
      const Possesso<CFArrayRef> letti(copiato);
      if (errore != ::kAXErrorSuccess) return errore;
      *valori = ConvertiElenco(letti.get(), &ConvertiVoce);
      return piattaforma::kAXErrorSuccess;
    } catch (const std::exception&) {
      return piattaforma::kAXErrorFailure;
    }
  }

  bool Uguali(const AxElemento& a, const AxElemento& b) override {
    if (!a || !b) return !a && !b;
    const AXUIElementRef x = RiferimentoDi(a);
    const AXUIElementRef y = RiferimentoDi(b);
    // A handle this implementation did not make is equal only to itself.
    if (!x || !y) return a == b;
    return CFEqual(x, y) != 0;
  }

  std::size_t Hash(const AxElemento& elemento) override {
    if (!elemento) return 0;
    if (const AXUIElementRef riferimento = RiferimentoDi(elemento))
      return static_cast<std::size_t>(CFHash(riferimento));
    return std::hash<const AxOggetto*>{}(elemento.get());
  }
};

}  // namespace

namespace piattaforma {

Ax& SystemAx() {
  // Never destroyed: a thread still reading at exit finds it alive. It holds
  // no state, so there is nothing to release either.
  [[clang::no_destroy]] static AxMac ax;
  return ax;
}

}  // namespace piattaforma
