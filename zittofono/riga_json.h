// rigaJSON: the one writer of zittofono's JSON lines (status lines, restore
// line, the self-test's check).
//
// The text is compact (no white space between tokens), keys in ascending
// byte order (which for UTF-8 is Unicode code point order), strings escaped
// as JSON requires, "/" written as "\/", every other character as raw UTF-8.
// It never contains a line break. When the value cannot be serialised (for
// instance a string that is not valid UTF-8) the text is exactly
// kRigaIlleggibile.
#ifndef ZITTOFONO_RIGA_JSON_H_
#define ZITTOFONO_RIGA_JSON_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zittofono {

inline constexpr std::string_view kRigaIlleggibile =
    R"({"errori":["stato illeggibile"],"muto":false})";

// Serialises `oggetto` (normally a string-keyed object) as described above.
std::string rigaJSON(const nlohmann::json& oggetto);

// The same compact text, or absent when `valore` cannot be serialised; for
// writers that must fail rather than fall back (the journal).
std::optional<std::string> jsonCompatto(const nlohmann::json& valore);

// Pretty-printed with `rientro` spaces per level (sorted keys, "\/", raw
// UTF-8), or absent when `valore` cannot be serialised; for files.
std::optional<std::string> jsonIndentato(const nlohmann::json& valore, int rientro);

// Parses JSON text without throwing: the value, or the parser's description
// of what is wrong.
struct LetturaJSON {
  std::optional<nlohmann::json> valore;
  std::string errore;  // set when `valore` is absent
};
LetturaJSON leggiJSON(const std::string& testo);

}  // namespace zittofono

#endif  // ZITTOFONO_RIGA_JSON_H_
