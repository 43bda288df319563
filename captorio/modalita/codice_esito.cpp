/*
 * Maps each capture outcome to its process exit code; an outcome outside the four listed cases
 * falls through the switch to the resources code.
 */
#include "modalita/codice_esito.h"

#include "base/codici_uscita.h"

namespace captorio {

int CodiceUscitaPer(EsitoCattura esito) {
  switch (esito) {
    case EsitoCattura::kFatto:
      return kUscitaOk;
    case EsitoCattura::kTapNonDisponibile:
      return kUscitaTap;
    case EsitoCattura::kFormatoNonAccettato:
      return kUscitaFormato;
    case EsitoCattura::kRisorseMancanti:
      return kUscitaRisorse;
  }
  return kUscitaRisorse;
}

}  // namespace captorio
