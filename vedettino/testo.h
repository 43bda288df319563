// Unicode-aware text helpers shared by the tile grammar and the menu walk.
// Texts are UTF-8; invalid bytes are read as U+FFFD.
#ifndef VEDETTINO_TESTO_H_
#define VEDETTINO_TESTO_H_

#include <string>
#include <string_view>

namespace vedettino {

// Full Unicode lowercasing, without a locale's special rules.
std::string minuscolo(std::string_view testo);

// Trims the Unicode space separators (general category Zs) and tab from both
// ends; line breaks stay.
std::string tagliaSpazi(std::string_view testo);

// Trims every Unicode white space, line breaks included, from both ends.
std::string tagliaSpaziERighe(std::string_view testo);

}  // namespace vedettino

#endif  // VEDETTINO_TESTO_H_
