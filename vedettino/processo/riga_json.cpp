/*
 * Serializes the two-field object through comune::TestoJson and falls back to kRigaRiserva
 * whenever that yields no text.
 */
#include "processo/riga_json.h"

#include <nlohmann/json.hpp>

#include "comune/testo_json.h"

namespace vedettino {

std::string rigaJSON(const std::string& stato, const std::string& fonte) {
  return comune::TestoJson(nlohmann::json{{"fonte", fonte}, {"stato", stato}})
      .value_or(kRigaRiserva);
}

}  // namespace vedettino
