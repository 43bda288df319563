// The in-memory simulated Mac's accessibility, for unit tests: an Ax whose
// elements are a graph the test builds in code. An element may be the child
// of several elements and the graph may have cycles; identity is the
// element's, whatever path reached it. Every read can be made to fail, or to
// cost time on a manual clock the test owns (so a reading can run past a
// deadline without anyone sleeping). Calls are counted per operation.
//
// Handles handed out by reads refer to elements by number and own nothing,
// so cycles leak nothing; elements live as long as the AxInMemoria.
#ifndef SIMMAC_AX_IN_MEMORIA_H_
#define SIMMAC_AX_IN_MEMORIA_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "piattaforma/ax.h"
#include "orologio_manuale.h"

namespace simmac {

class AxInMemoria final : public piattaforma::Ax {
 public:
  AxInMemoria();
  ~AxInMemoria() override;

  // The clock the reads' costs advance.
  piattaforma::OrologioManuale& Tempo();

  // --- Building the graph.
  // A new element, optionally with a role, a title and a description.
  piattaforma::AxElemento Nuovo(const std::string& ruolo = "", const std::string& titolo = "",
                   const std::string& descrizione = "");
  // Sets an attribute (absent value: the attribute exists but has no value).
  void Imposta(const piattaforma::AxElemento& elemento, const std::string& attributo, piattaforma::AxValore valore);
  // Removes an attribute: reads give kAXErrorAttributeUnsupported.
  void Togli(const piattaforma::AxElemento& elemento, const std::string& attributo);
  // Sets "AXChildren" to these elements.
  void ImpostaFigli(const piattaforma::AxElemento& elemento, const std::vector<piattaforma::AxElemento>& figli);
  // Appends to "AXChildren".
  void AggiungiFiglio(const piattaforma::AxElemento& genitore, const piattaforma::AxElemento& figlio);
  // Every read of `attributo` on the element (any attribute when empty)
  // fails with `errore`.
  void Guasta(const piattaforma::AxElemento& elemento, const std::string& attributo, piattaforma::AXError errore);
  // Every call on the element advances the clock by `secondi`.
  void Ritarda(const piattaforma::AxElemento& elemento, double secondi);
  // A running application: `applicazione` is what CreateApplication(pid) gives.
  void Avvia(const std::string& bundleId, piattaforma::AxPid pid, const piattaforma::AxElemento& applicazione);
  void Chiudi(piattaforma::AxPid pid);
  void ImpostaAffidabile(bool affidabile);
  // Trusted but refused, as after the app was removed from the
  // Accessibility list or re-signed: IsProcessTrusted reads true while
  // every read of an element fails with kAXErrorAPIDisabled.
  void ImpostaRifiutato(bool rifiutato);

  // --- Observing.
  int Chiamate(const std::string& operazione) const;  // "CopyAttributeValue", ...
  int ChiamateTotali() const;
  int LettureDi(const piattaforma::AxElemento& elemento) const;    // calls on this element
  void AzzeraChiamate();
  float TimeoutDi(const piattaforma::AxElemento& elemento) const;  // 0 when never set
  std::size_t Elementi() const;

  // --- Ax.
  std::vector<piattaforma::AxPid> ApplicazioniConBundle(const std::string& bundleId) override;
  bool IsProcessTrusted() override;
  piattaforma::AxElemento CreateSystemWide() override;
  piattaforma::AxElemento CreateApplication(piattaforma::AxPid pid) override;
  [[nodiscard]] piattaforma::AXError SetMessagingTimeout(const piattaforma::AxElemento& elemento, float secondi) override;
  [[nodiscard]] piattaforma::AXError CopyAttributeValue(const piattaforma::AxElemento& elemento, const std::string& attributo,
                                       piattaforma::AxValore* valore) override;
  [[nodiscard]] piattaforma::AXError CopyAttributeValues(const piattaforma::AxElemento& elemento, const std::string& attributo,
                                             long inizio, long massimo, std::vector<piattaforma::AxValore>* valori) override;
  [[nodiscard]] piattaforma::AXError CopyMultipleAttributeValues(const piattaforma::AxElemento& elemento,
                                               const std::vector<std::string>& attributi,
                                               std::vector<piattaforma::AxValore>* valori) override;
  bool Uguali(const piattaforma::AxElemento& a, const piattaforma::AxElemento& b) override;
  std::size_t Hash(const piattaforma::AxElemento& elemento) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace simmac

#endif  // SIMMAC_AX_IN_MEMORIA_H_
