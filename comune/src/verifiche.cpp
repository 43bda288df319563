/*
 * Records one expected-versus-obtained check: a match writes a ✓ line, and a mismatch writes a ✗
 * line with both values and counts the failure.
 */
#include "comune/verifiche.h"

namespace comune {

void Verifiche::Atteso(const std::string& etichetta, const std::string& ottenuto,
                       const std::string& atteso) {
  if (ottenuto == atteso) {
    scrivi_("✓ " + etichetta);
    return;
  }
  scrivi_("✗ " + etichetta + ": " + ottenuto + " invece di " + atteso);
  ++sbagliati_;
}

}  // namespace comune
