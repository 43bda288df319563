#include "condiviso/ax_protetto.h"

#include <utility>

#include "condiviso/senza_eccezioni.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

class AxConProtezione final : public Ax {
 public:
  explicit AxConProtezione(std::unique_ptr<Ax> dentro) : dentro_(std::move(dentro)) {}

  std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) override {
    return Chiama(std::vector<AxPid>(), [&] { return dentro_->ApplicazioniConBundle(bundleId); });
  }
  bool ProcessoAffidabile() override {
    return Chiama(false, [&] { return dentro_->ProcessoAffidabile(); });
  }
  AxElemento CreaSistema() override {
    return Chiama(AxElemento(), [&] { return dentro_->CreaSistema(); });
  }
  AxElemento CreaApplicazione(AxPid pid) override {
    return Chiama(AxElemento(), [&] { return dentro_->CreaApplicazione(pid); });
  }
  AXError ImpostaTimeout(const AxElemento& e, float secondi) override {
    return Chiama(kAXErrorFailure, [&] { return dentro_->ImpostaTimeout(e, secondi); });
  }
  AXError CopiaAttributo(const AxElemento& e, const std::string& attributo,
                         AxValore* valore) override {
    return Chiama(kAXErrorFailure, [&] { return dentro_->CopiaAttributo(e, attributo, valore); });
  }
  AXError CopiaValoriAttributo(const AxElemento& e, const std::string& attributo, long inizio,
                               long massimo, std::vector<AxValore>* valori) override {
    return Chiama(kAXErrorFailure, [&] {
      return dentro_->CopiaValoriAttributo(e, attributo, inizio, massimo, valori);
    });
  }
  AXError CopiaAttributiMultipli(const AxElemento& e, const std::vector<std::string>& attributi,
                                 std::vector<AxValore>* valori) override {
    return Chiama(kAXErrorFailure,
                  [&] { return dentro_->CopiaAttributiMultipli(e, attributi, valori); });
  }
  bool Uguali(const AxElemento& a, const AxElemento& b) override {
    return Chiama(false, [&] { return dentro_->Uguali(a, b); });
  }
  std::size_t Hash(const AxElemento& e) override {
    return Chiama(std::size_t{0}, [&] { return dentro_->Hash(e); });
  }

 private:
  template <typename T, typename F>
  T Chiama(T fallita, F&& chiamata) {
    if (!dentro_) return fallita;
    return SenzaEccezioni(std::move(fallita), std::forward<F>(chiamata));
  }

  std::unique_ptr<Ax> dentro_;
};

}  // namespace

std::unique_ptr<Ax> AxProtetto(std::unique_ptr<Ax> dentro) {
  return std::make_unique<AxConProtezione>(std::move(dentro));
}

}  // namespace simmac
