// The accessibility side of the platform, as the programs see it: the
// running applications by bundle identifier, the accessibility trust check,
// application and system-wide elements, the messaging timeout, attribute
// reads (single, a range of a list, several at once) and element identity.
//
// The shapes follow the macOS accessibility interface so that a program
// written against this interface behaves the same on a Mac (through a Mac
// implementation of it) and on the simulated Mac (in memory for unit tests,
// or shared through a state folder).
//
// Elements are opaque handles. Two handles of the same element need not be
// the same object: every read hands out fresh handles, as the platform does,
// and identity is only what Uguali and Hash say.
//
// Failures are AXError values, never exceptions. What a call hands back
// (elements, values, lists) is the caller's: elements are shared handles
// that stay valid, as handles, for as long as the caller keeps them.
//
// Thread safety: an Ax may be called from one thread at a time.
#ifndef PIATTAFORMA_AX_H_
#define PIATTAFORMA_AX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace piattaforma {

using AXError = std::int32_t;
using AxPid = std::int32_t;

// Error codes as the accessibility interface gives them.
constexpr AXError kAXErrorSuccess = 0;
constexpr AXError kAXErrorFailure = -25200;
constexpr AXError kAXErrorIllegalArgument = -25201;
constexpr AXError kAXErrorInvalidUIElement = -25202;
constexpr AXError kAXErrorCannotComplete = -25204;  // also: the messaging timeout ran out
constexpr AXError kAXErrorAttributeUnsupported = -25205;
constexpr AXError kAXErrorAPIDisabled = -25211;     // the process is not trusted
constexpr AXError kAXErrorNoValue = -25212;

// An opaque element. Implementations derive their own handles from it.
class AxOggetto {
 public:
  virtual ~AxOggetto() = default;
};
using AxElemento = std::shared_ptr<const AxOggetto>;

// An attribute that could not be read, inside the list of a multiple read.
struct AxErroreValore {
  AXError codice = kAXErrorFailure;
  bool operator==(const AxErroreValore&) const = default;
};

// One attribute value: absent, a text (UTF-8), a boolean, a number, an
// element, a list of values, or (only inside a multiple read) an error.
struct AxValore {
  using Lista = std::vector<AxValore>;
  std::variant<std::monostate, std::string, bool, double, AxElemento, Lista, AxErroreValore> dato;

  AxValore() = default;
  AxValore(std::string testo) : dato(std::move(testo)) {}
  AxValore(const char* testo) : dato(std::string(testo)) {}
  AxValore(bool b) : dato(b) {}
  AxValore(double n) : dato(n) {}
  AxValore(AxElemento e) : dato(std::move(e)) {}
  AxValore(Lista l) : dato(std::move(l)) {}
  AxValore(AxErroreValore e) : dato(e) {}

  bool Assente() const { return std::holds_alternative<std::monostate>(dato); }
  // Null when the value is of another type.
  const std::string* Testo() const { return std::get_if<std::string>(&dato); }
  const bool* Booleano() const { return std::get_if<bool>(&dato); }
  const AxElemento* Elemento() const { return std::get_if<AxElemento>(&dato); }
  const Lista* Elenco() const { return std::get_if<Lista>(&dato); }
};

class Ax {
 public:
  Ax() = default;
  Ax(const Ax&) = delete;
  Ax& operator=(const Ax&) = delete;
  virtual ~Ax() = default;

  // Process ids of the running applications with this bundle identifier, in
  // the system's order (runningApplicationsWithBundleIdentifier:). Empty
  // when none runs.
  virtual std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) = 0;
  // Whether this process is trusted for accessibility, asked without
  // prompting the user (AXIsProcessTrusted).
  virtual bool IsProcessTrusted() = 0;

  // AXUIElementCreateSystemWide and AXUIElementCreateApplication. Creating
  // an application's element works whatever the pid (reads on it then
  // fail); null only when memory runs out.
  virtual AxElemento CreateSystemWide() = 0;
  virtual AxElemento CreateApplication(AxPid pid) = 0;
  // AXUIElementSetMessagingTimeout: seconds a call on this element (the
  // system-wide element: on every element) may wait for the application
  // before failing with kAXErrorCannotComplete.
  [[nodiscard]] virtual AXError SetMessagingTimeout(const AxElemento& elemento, float secondi) = 0;

  // AXUIElementCopyAttributeValue. On success *valore may still be absent.
  [[nodiscard]] virtual AXError CopyAttributeValue(const AxElemento& elemento, const std::string& attributo,
                                                   AxValore* valore) = 0;
  // AXUIElementCopyAttributeValues: at most `massimo` values of a list
  // attribute, from `inizio`.
  [[nodiscard]] virtual AXError CopyAttributeValues(const AxElemento& elemento, const std::string& attributo,
                                                    long inizio, long massimo,
                                                    std::vector<AxValore>* valori) = 0;
  // AXUIElementCopyMultipleAttributeValues without options: on success one
  // value per requested attribute, in request order; an attribute that could
  // not be read is an AxErroreValore in its place.
  [[nodiscard]] virtual AXError CopyMultipleAttributeValues(const AxElemento& elemento,
                                                            const std::vector<std::string>& attributi,
                                                            std::vector<AxValore>* valori) = 0;

  // CFEqual and CFHash of elements. Null handles are equal only to each other.
  virtual bool Uguali(const AxElemento& a, const AxElemento& b) = 0;
  virtual std::size_t Hash(const AxElemento& elemento) = 0;
};

// The accessibility of the machine this program runs on, served by the
// implementation the build links (the real Mac, or the simulated one).
// Created on first use; lives until the process ends. Any thread.
Ax& SystemAx();

}  // namespace piattaforma

#endif  // PIATTAFORMA_AX_H_
