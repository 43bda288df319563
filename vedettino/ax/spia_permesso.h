// An Ax that passes every call through and remembers whether one was refused
// with kAXErrorAPIDisabled. A Mac can keep answering true to the trust check
// after the app was removed from the Accessibility list or re-signed, while
// every call on an application's elements fails that way: only the calls
// themselves tell that the permission is missing.
#ifndef VEDETTINO_AX_SPIA_PERMESSO_H_
#define VEDETTINO_AX_SPIA_PERMESSO_H_

#include <string>
#include <vector>

#include "piattaforma/ax.h"

namespace vedettino {

class SpiaPermesso final : public piattaforma::Ax {
 public:
  explicit SpiaPermesso(piattaforma::Ax& dentro) : dentro_(dentro) {}

  // Whether a call since the last Azzera was refused for want of the
  // permission, as the call's result or in place of a value of a multiple
  // read.
  [[nodiscard]] bool Rifiutato() const { return rifiutato_; }
  void Azzera() { rifiutato_ = false; }

  std::vector<piattaforma::AxPid> ApplicazioniConBundle(const std::string& bundleId) override;
  bool IsProcessTrusted() override;
  piattaforma::AxElemento CreateSystemWide() override;
  piattaforma::AxElemento CreateApplication(piattaforma::AxPid pid) override;
  [[nodiscard]] piattaforma::AXError SetMessagingTimeout(const piattaforma::AxElemento& elemento,
                                                    float secondi) override;
  [[nodiscard]] piattaforma::AXError CopyAttributeValue(const piattaforma::AxElemento& elemento,
                                                    const std::string& attributo,
                                                    piattaforma::AxValore* valore) override;
  [[nodiscard]] piattaforma::AXError CopyAttributeValues(
      const piattaforma::AxElemento& elemento, const std::string& attributo, long inizio,
      long massimo, std::vector<piattaforma::AxValore>* valori) override;
  [[nodiscard]] piattaforma::AXError CopyMultipleAttributeValues(
      const piattaforma::AxElemento& elemento, const std::vector<std::string>& attributi,
      std::vector<piattaforma::AxValore>* valori) override;
  bool Uguali(const piattaforma::AxElemento& a, const piattaforma::AxElemento& b) override;
  std::size_t Hash(const piattaforma::AxElemento& elemento) override;

 private:
  piattaforma::AXError Nota(piattaforma::AXError errore) {
    if (errore == piattaforma::kAXErrorAPIDisabled) rifiutato_ = true;
    return errore;
  }

  piattaforma::Ax& dentro_;
  bool rifiutato_ = false;
};

}  // namespace vedettino

#endif  // VEDETTINO_AX_SPIA_PERMESSO_H_
