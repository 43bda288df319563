// vedettino's one JSON-line writer.
#ifndef VEDETTINO_RIGA_JSON_H_
#define VEDETTINO_RIGA_JSON_H_

#include <string>

namespace vedettino {

// What the parent gets when a verdict cannot be written as JSON.
inline constexpr const char* RIGA_RISERVA = "{\"fonte\":\"\",\"stato\":\"sconosciuto\"}";

// {"fonte":...,"stato":...}: keys sorted, compact, UTF-8 written as is,
// never a line break inside. Texts that are not valid UTF-8 give
// RIGA_RISERVA. No newline at the end.
std::string rigaJSON(const std::string& stato, const std::string& fonte);

}  // namespace vedettino

#endif  // VEDETTINO_RIGA_JSON_H_
