#include "riga_json.h"

#include <nlohmann/json.hpp>

namespace vedettino {

std::string rigaJSON(const std::string& stato, const std::string& fonte) {
  // nlohmann's objects keep their keys sorted.
  nlohmann::json riga = {{"fonte", fonte}, {"stato", stato}};
  try {
    return riga.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return RIGA_RISERVA;  // invalid UTF-8
  }
}

}  // namespace vedettino
