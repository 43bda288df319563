// vedettino's one JSON-line writer.
#ifndef VEDETTINO_PROCESSO_RIGA_JSON_H_
#define VEDETTINO_PROCESSO_RIGA_JSON_H_

#include <string>

namespace vedettino {

// What the parent gets when a verdict cannot be written as JSON.
inline constexpr const char* kRigaRiserva = "{\"fonte\":\"\",\"stato\":\"sconosciuto\"}";

// {"fonte":...,"stato":...}: keys sorted, compact, UTF-8 written as is, "/"
// as "\/" like every other line of ours, never a line break inside. Texts
// that are not valid UTF-8 give kRigaRiserva. No newline at the end.
[[nodiscard]] std::string rigaJSON(const std::string& stato, const std::string& fonte);

}  // namespace vedettino

#endif  // VEDETTINO_PROCESSO_RIGA_JSON_H_
