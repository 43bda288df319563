/*
 * Returns TestoJson's compact text for the value, or the fixed kRigaIlleggibile line when
 * TestoJson gives nothing.
 */
#include "motore/riga_json.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "comune/testo_json.h"

namespace zittofono {

std::string rigaJSON(const nlohmann::json& oggetto) {
  if (std::optional<std::string> testo = comune::TestoJson(oggetto)) return *std::move(testo);
  return std::string(kRigaIlleggibile);
}

}  // namespace zittofono
