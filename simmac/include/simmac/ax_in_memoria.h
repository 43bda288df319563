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

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

class AxInMemoria final : public Ax {
 public:
  AxInMemoria();
  ~AxInMemoria() override;

  // The clock the reads' costs advance.
  OrologioManuale& Tempo();

  // --- Building the graph.
  // A new element, optionally with a role, a title and a description.
  AxElemento Nuovo(const std::string& ruolo = "", const std::string& titolo = "",
                   const std::string& descrizione = "");
  // Sets an attribute (absent value: the attribute exists but has no value).
  void Imposta(const AxElemento& elemento, const std::string& attributo, AxValore valore);
  // Removes an attribute: reads give kAXErrorAttributeUnsupported.
  void Togli(const AxElemento& elemento, const std::string& attributo);
  // Sets "AXChildren" to these elements.
  void ImpostaFigli(const AxElemento& elemento, const std::vector<AxElemento>& figli);
  // Appends to "AXChildren".
  void AggiungiFiglio(const AxElemento& genitore, const AxElemento& figlio);
  // Every read of `attributo` on the element (any attribute when empty)
  // fails with `errore`.
  void Guasta(const AxElemento& elemento, const std::string& attributo, AXError errore);
  // Every call on the element advances the clock by `secondi`.
  void Ritarda(const AxElemento& elemento, double secondi);
  // A running application: `applicazione` is what CreaApplicazione(pid) gives.
  void Avvia(const std::string& bundleId, AxPid pid, const AxElemento& applicazione);
  void Chiudi(AxPid pid);
  void ImpostaAffidabile(bool affidabile);
  // Trusted but refused, as after the app was removed from the
  // Accessibility list or re-signed: ProcessoAffidabile reads true while
  // every read of an element fails with kAXErrorAPIDisabled.
  void ImpostaRifiutato(bool rifiutato);

  // --- Observing.
  int Chiamate(const std::string& operazione) const;  // "CopiaAttributo", ...
  int ChiamateTotali() const;
  int LettureDi(const AxElemento& elemento) const;    // calls on this element
  void AzzeraChiamate();
  float TimeoutDi(const AxElemento& elemento) const;  // 0 when never set
  std::size_t Elementi() const;

  // --- Ax.
  std::vector<AxPid> ApplicazioniConBundle(const std::string& bundleId) override;
  bool ProcessoAffidabile() override;
  AxElemento CreaSistema() override;
  AxElemento CreaApplicazione(AxPid pid) override;
  [[nodiscard]] AXError ImpostaTimeout(const AxElemento& elemento, float secondi) override;
  [[nodiscard]] AXError CopiaAttributo(const AxElemento& elemento, const std::string& attributo,
                                       AxValore* valore) override;
  [[nodiscard]] AXError CopiaValoriAttributo(const AxElemento& elemento, const std::string& attributo,
                                             long inizio, long massimo, std::vector<AxValore>* valori) override;
  [[nodiscard]] AXError CopiaAttributiMultipli(const AxElemento& elemento,
                                               const std::vector<std::string>& attributi,
                                               std::vector<AxValore>* valori) override;
  bool Uguali(const AxElemento& a, const AxElemento& b) override;
  std::size_t Hash(const AxElemento& elemento) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace simmac

#endif  // SIMMAC_AX_IN_MEMORIA_H_
