/*
 * Forwards each Ax call to the wrapped dentro_. The results of SetMessagingTimeout and of the
 * three attribute reads pass through Nota, which sets the refusal flag on kAXErrorAPIDisabled.
 * Lookups, the trust check, element creation, equality and hash are forwarded without inspection.
 * The flag stays set until Azzera, so a caller can clear it, run a batch of reads, then ask
 * Rifiutato.
 */
#include "ax/spia_permesso.h"

namespace vedettino {

using piattaforma::AxElemento;
using piattaforma::AXError;
using piattaforma::AxValore;

std::vector<piattaforma::AxPid> SpiaPermesso::ApplicazioniConBundle(const std::string& bundleId) {
  return dentro_.ApplicazioniConBundle(bundleId);
}

// Not routed through Nota: a true answer here says nothing about refusals, which are learned only
// from read results.
bool SpiaPermesso::IsProcessTrusted() { return dentro_.IsProcessTrusted(); }

AxElemento SpiaPermesso::CreateSystemWide() { return dentro_.CreateSystemWide(); }

AxElemento SpiaPermesso::CreateApplication(piattaforma::AxPid pid) {
  return dentro_.CreateApplication(pid);
}

AXError SpiaPermesso::SetMessagingTimeout(const AxElemento& elemento, float secondi) {
  return Nota(dentro_.SetMessagingTimeout(elemento, secondi));
}

AXError SpiaPermesso::CopyAttributeValue(const AxElemento& elemento, const std::string& attributo,
                                     AxValore* valore) {
  return Nota(dentro_.CopyAttributeValue(elemento, attributo, valore));
}

AXError SpiaPermesso::CopyAttributeValues(const AxElemento& elemento, const std::string& attributo,
                                           long inizio, long massimo, std::vector<AxValore>* valori) {
  return Nota(dentro_.CopyAttributeValues(elemento, attributo, inizio, massimo, valori));
}

AXError SpiaPermesso::CopyMultipleAttributeValues(const AxElemento& elemento,
                                             const std::vector<std::string>& attributi,
                                             std::vector<AxValore>* valori) {
  AXError errore = Nota(dentro_.CopyMultipleAttributeValues(elemento, attributi, valori));
  // A multiple read can succeed as a whole while single attributes come back as AxErroreValore, so
  // each such code also goes through Nota. On failure the values are not scanned, and the call's
  // own code is returned unchanged.
  if (errore == piattaforma::kAXErrorSuccess)
    for (const AxValore& v : *valori)
      if (const auto* e = std::get_if<piattaforma::AxErroreValore>(&v.dato)) Nota(e->codice);
  return errore;
}

bool SpiaPermesso::Uguali(const AxElemento& a, const AxElemento& b) { return dentro_.Uguali(a, b); }

std::size_t SpiaPermesso::Hash(const AxElemento& elemento) { return dentro_.Hash(elemento); }

}  // namespace vedettino
