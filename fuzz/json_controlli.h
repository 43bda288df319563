// Checks on a JSON line shared by the two line-writer targets.
#ifndef FUZZ_JSON_CONTROLLI_H_
#define FUZZ_JSON_CONTROLLI_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "supporto.h"

namespace fuzz {

// Walks the text as JSON tokens: no byte below 0x20 anywhere (so no line
// break), no white space between tokens, and, when `barraEscapata`, every
// "/" inside a string written as "\/". Returns what is wrong, or nothing.
inline std::optional<std::string> formaCompatta(std::string_view riga, bool barraEscapata) {
  bool inStringa = false;
  for (std::size_t i = 0; i < riga.size(); ++i) {
    const auto c = static_cast<unsigned char>(riga[i]);
    if (c < 0x20) return "byte di controllo " + std::to_string(c) + " alla posizione " + std::to_string(i);
    if (!inStringa) {
      if (c == ' ') return "spazio fuori dalle stringhe alla posizione " + std::to_string(i);
      if (c == '"') inStringa = true;
      continue;
    }
    if (c == '\\') {
      ++i;  // the escaped character, "/" included
      continue;
    }
    if (c == '"') inStringa = false;
    if (c == '/' && barraEscapata) return "\"/\" non escapato alla posizione " + std::to_string(i);
  }
  return std::nullopt;
}

// Whether every object's keys appear in ascending byte order in the text.
inline bool chiaviOrdinate(const nlohmann::ordered_json& v) {
  if (v.is_object()) {
    const std::string* prima = nullptr;
    for (const auto& [chiave, valore] : v.items()) {
      if (prima && !(*prima < chiave)) return false;
      prima = &chiave;
      if (!chiaviOrdinate(valore)) return false;
    }
  } else if (v.is_array()) {
    for (const auto& e : v)
      if (!chiaviOrdinate(e)) return false;
  }
  return true;
}

// Pieces that JSON writers get wrong: escapes, control characters, the
// solidus, multi-byte characters, line and paragraph separators, NUL.
inline std::string pezzoDifficile(Lettore& in) {
  static const std::string_view kPezzi[] = {
      "a", "/", "\\", "\"", "\n", "\r", "\t", std::string_view("\0", 1), "\x7f", "\x1f",
      "\xC3\xA8", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xF0\x9F\x8E\xA4", "\xC2\xAB", "\xC2\xBB",
      "\xE2\x80\x94", "men\xC3\xB9", "\\u0000", "</script>", "\xEF\xBB\xBF", "\xEF\xBF\xBF"};
  std::string s;
  const int n = in.byte() % 6;
  for (int i = 0; i < n; ++i) s += kPezzi[in.byte() % std::size(kPezzi)];
  return s;
}

// A string from the input: raw bytes (often not UTF-8) or difficult pieces.
inline std::string stringa(Lettore& in) {
  return in.bit() ? in.testo(16) : pezzoDifficile(in);
}

}  // namespace fuzz

#endif  // FUZZ_JSON_CONTROLLI_H_
