/*
 * Mirrors the audio wrapper for the accessibility interface. Each override passes its call and a
 * failure value to Chiama. For a null inner Ax, Chiama returns that value; otherwise it runs the
 * call through SenzaEccezioni. Calls with a status fail with kAXErrorFailure, and the others with
 * an empty result.
 */
#include "condiviso/ax_protetto.h"

#include <utility>

#include "condiviso/senza_eccezioni.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

class AxConProtezione final : public Ax {
 public:
  explicit AxConProtezione(std::unique_ptr<Ax> dentro) : dentro_(std::move(dentro)) {}

  // On failure an empty list reads the same as no running application with that bundle.
  std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) override {
    return Chiama(std::vector<AxPid>(), [&] { return dentro_->ApplicazioniConBundle(bundleId); });
  }
  bool IsProcessTrusted() override {
    return Chiama(false, [&] { return dentro_->IsProcessTrusted(); });
  }
  AxElemento CreateSystemWide() override {
    return Chiama(AxElemento(), [&] { return dentro_->CreateSystemWide(); });
  }
  AxElemento CreateApplication(AxPid pid) override {
    return Chiama(AxElemento(), [&] { return dentro_->CreateApplication(pid); });
  }
  AXError SetMessagingTimeout(const AxElemento& e, float secondi) override {
    return Chiama(kAXErrorFailure, [&] { return dentro_->SetMessagingTimeout(e, secondi); });
  }
  AXError CopyAttributeValue(const AxElemento& e, const std::string& attributo,
                         AxValore* valore) override {
    return Chiama(kAXErrorFailure, [&] { return dentro_->CopyAttributeValue(e, attributo, valore); });
  }
  AXError CopyAttributeValues(const AxElemento& e, const std::string& attributo, long inizio,
                               long massimo, std::vector<AxValore>* valori) override {
    return Chiama(kAXErrorFailure, [&] {
      return dentro_->CopyAttributeValues(e, attributo, inizio, massimo, valori);
    });
  }
  AXError CopyMultipleAttributeValues(const AxElemento& e, const std::vector<std::string>& attributi,
                                 std::vector<AxValore>* valori) override {
    return Chiama(kAXErrorFailure,
                  [&] { return dentro_->CopyMultipleAttributeValues(e, attributi, valori); });
  }
  // On failure two elements compare unequal, even an element with itself.
  bool Uguali(const AxElemento& a, const AxElemento& b) override {
    return Chiama(false, [&] { return dentro_->Uguali(a, b); });
  }
  std::size_t Hash(const AxElemento& e) override {
    // On failure every element hashes to 0.
    return Chiama(std::size_t{0}, [&] { return dentro_->Hash(e); });
  }

 private:
  // The null check comes first, so a null dentro_ is never dereferenced.
  template <typename T, typename F>
  T Chiama(T fallita, F&& chiamata) {
    if (!dentro_) return fallita;
    return SenzaEccezioni(std::move(fallita), std::forward<F>(chiamata));
  }

  std::unique_ptr<Ax> dentro_;
};

}  // namespace

// Unlike AudioProtetto this allocates with make_unique, so running out of memory throws to the
// caller instead of yielding null.
std::unique_ptr<Ax> AxProtetto(std::unique_ptr<Ax> dentro) {
  return std::make_unique<AxConProtezione>(std::move(dentro));
}

}  // namespace simmac
