#include "comune/testo_json.h"

#include <nlohmann/json.hpp>

namespace comune {

std::optional<std::string> TestoJson(const nlohmann::json& valore, int rientro) {
  std::string testo;
  try {
    // strict: a string that is not valid UTF-8 is an error, not a guess.
    // This is the one place where the library's exception becomes a value.
    testo = valore.dump(rientro < 0 ? -1 : rientro, ' ', false,
                        nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // Outside strings JSON text has no "/", so every one sits in a string.
  std::string uscita;
  uscita.reserve(testo.size() + 8);
  for (const char c : testo) {
    if (c == '/') uscita += '\\';
    uscita += c;
  }
  return uscita;
}

}  // namespace comune
