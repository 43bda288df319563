/*
 * Ripristina adopts stale journals, then unmutes this engine's devices or, with esterni, outside
 * mutes too. It tags the status object as a restore with the adopted count and returns exit code 0
 * only with no journal error, nothing blocked and, with esterni, no outside mute left.
 */
#include "motore/ripristino.h"

#include <nlohmann/json.hpp>

#include "motore/riga_json.h"

namespace zittofono {

EsitoRipristino Ripristina(Muto& muto, bool forza, bool esterni) {
  const int adottate = muto.adottaDiari(forza);
  if (esterni) {
    muto.riattivaDevur();
  } else {
    muto.riattiva();
  }
  nlohmann::json s = muto.stato();
  s["evento"] = "ripristino";
  s["adottate"] = adottate;
  s["dettagli"] =
      adottate != 0 ? "voci dei diari: " + std::to_string(adottate) : "niente da riattivare";
  EsitoRipristino esito;
  esito.riga = rigaJSON(s);
  const bool riuscito = !muto.erroreDiario() && muto.bloccati().empty() &&
                        (!esterni || muto.esterni().empty());
  esito.codice = riuscito ? 0 : 1;
  return esito;
}

}  // namespace zittofono
