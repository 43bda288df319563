// JSON text as every program writes it: compact or indented, keys in
// ascending byte order (for UTF-8, code point order), strings escaped as
// JSON requires, "/" written as "\/" (what the Mac's own JSON writer does and
// what the parent's readers expect), every other character as raw UTF-8.
// A compact text never holds a line break. A value that cannot be written
// (a string that is not valid UTF-8) gives no text: each caller decides its
// own fallback line.
#ifndef COMUNE_TESTO_JSON_H_
#define COMUNE_TESTO_JSON_H_

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace comune {

// Compact text (`rientro` < 0) or indented by `rientro` spaces per level.
[[nodiscard]] std::optional<std::string> TestoJson(const nlohmann::json& valore,
                                                   int rientro = -1);

}  // namespace comune

#endif  // COMUNE_TESTO_JSON_H_
