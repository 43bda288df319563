// Adoption of the journals that dead instances left behind. The handover is
// crash-safe: the own journal naming the adopted devices is on disk before
// any other file is deleted, so at every instant some journal names each
// muted device.
#include "motore/muto.h"

namespace zittofono {

int Muto::adottaDiari(bool includiVivi) {
  const DiariAltrui trovati = diari_.altrui(includiVivi);
  int adottate = 0;
  for (const auto& [file, diario] : trovati.letti) {
    for (const VoceDiario& voce : diario.voci) {
      // The same device in two journals is taken once.
      if (nostri_.emplace(voce.uid, voce).second) ++adottate;
    }
  }
  if (!trovati.rotti.empty()) {
    // What a broken journal named is lost: every microphone muted now may
    // have been in it, except those a live guard's journal names: that
    // guard holds them and will unmute them itself.
    for (const Dispositivo& d : mutabili(hal_.dispositivi())) {
      if (d.muto == std::optional<bool>(true) && nostri_.count(d.uid) == 0 &&
          trovati.diVivi.count(d.uid) == 0) {
        nostri_.emplace(d.uid, VoceDiario{d.uid, d.nome, *d.elementi});
        ++adottate;
      }
    }
  }
  if (trovati.letti.empty() && trovati.rotti.empty()) return adottate;
  // Without our own journal on disk the others must stay for a later run.
  if (!salvaNostri()) return adottate;
  // A file that stays is adopted again by a later run: its entries are ours
  // already, so taking them twice changes nothing.
  for (const auto& [file, diario] : trovati.letti) (void)diari_.cancella(file);
  for (const auto& file : trovati.rotti) (void)diari_.cancella(file);
  return adottate;
}

}  // namespace zittofono
