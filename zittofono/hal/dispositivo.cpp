#include "hal/dispositivo.h"

namespace zittofono {

bool MicrofonoVero(std::optional<std::uint32_t> trasporto, bool predefinito, bool inAscolto) {
  const std::uint32_t t = trasporto.value_or(0);
  // Aggregates and virtual devices (meeting apps install those) are never
  // touched, whatever else holds.
  if (t == kTrasportoAggregatoAutomatico || t == kTrasportoAggregato ||
      t == kTrasportoVirtuale) {
    return false;
  }
  return t != 0 || predefinito || inAscolto;
}

bool serveRipiegoAscolto(std::int64_t processi, std::int64_t conIsRunningInput) {
  return processi == 0 || conIsRunningInput == 0;
}

}  // namespace zittofono
