#include "modalita/modalita_probe.h"

#include <chrono>
#include <cstdio>

#include "cattura/cattura.h"
#include "modalita/codice_esito.h"
#include "cattura/primer.h"
#include "base/codici_uscita.h"
#include "uscita/stdout_non_bloccante.h"

namespace captorio {
namespace {

constexpr std::chrono::milliseconds kDurataProbe{300};

}  // namespace

int ModalitaProbe(Ambiente& a) {
  EsitoCattura costruito = EsitoCattura::kFatto;
  {
    Cattura cattura(a);
    if (const EsitoCattura esito = cattura.ApriTapERing(kSecondiRingProbe);
        esito != EsitoCattura::kFatto) {
      return CodiceUscitaPer(esito);
    }
    costruito = cattura.AvviaAggregate();
    if (costruito == EsitoCattura::kFatto) {
      // A tap that starts with the sound waits for some: the silence makes
      // the IO start, and with it the system's permission question.
      RiproduciPrimerSilenzio(a);
      Dormi(a.orologio, kDurataProbe);
    }
  }  // everything is released before the line is printed
  if (costruito != EsitoCattura::kFatto) return CodiceUscitaPer(costruito);

  const StatoCattura& s = a.stato;
  char riga[128];
  const int n = std::snprintf(riga, sizeof riga,
                              "{\"probe\":\"ok\",\"sampleRate\":%d,\"channels\":%u}\n",
                              static_cast<int>(s.gFrequenzaConsegna),
                              s.gFormato.mChannelsPerFrame);
  (void)ScriviDevurStdoutNonBloccante(riga, static_cast<std::size_t>(n), nullptr, a.fdUscita);
  return kUscitaOk;
}

}  // namespace captorio
