// Reading JSON text without exceptions: the value, or the parser's own
// description of what is wrong.
#ifndef COMUNE_LETTURA_JSON_H_
#define COMUNE_LETTURA_JSON_H_

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace comune {

struct LetturaJson {
  std::optional<nlohmann::json> valore;
  std::string errore;  // set when `valore` is absent
};

[[nodiscard]] LetturaJson LeggiJson(const std::string& testo);

}  // namespace comune

#endif  // COMUNE_LETTURA_JSON_H_
