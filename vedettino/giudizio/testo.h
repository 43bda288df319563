// Unicode-aware text helpers shared by the tile grammar and the menu walk.
// Texts are UTF-8; invalid bytes are read as U+FFFD.
#ifndef VEDETTINO_GIUDIZIO_TESTO_H_
#define VEDETTINO_GIUDIZIO_TESTO_H_

#include <string>
#include <string_view>

namespace vedettino {

// Full Unicode lowercasing, without a locale's special rules.
[[nodiscard]] std::string Minuscolo(std::string_view testo);

// Trims the Unicode space separators (general category Zs) and tab from both
// ends; line breaks stay.
[[nodiscard]] std::string TagliaSpazi(std::string_view testo);

// Trims every Unicode white space, line breaks included, from both ends.
[[nodiscard]] std::string TagliaSpaziERighe(std::string_view testo);

}  // namespace vedettino

#endif  // VEDETTINO_GIUDIZIO_TESTO_H_
