// Case-insensitive matching of device names, on the full Unicode lower-case
// mapping (language-neutral): "İ" becomes "i̇" (two code points), "ẞ"
// becomes "ß", a word-final "Σ" becomes "ς". ASCII-only folding would miss
// accented and non-Latin device names.
#ifndef INSTRADINO_MINUSCOLE_H_
#define INSTRADINO_MINUSCOLE_H_

#include <string>
#include <string_view>

namespace instradino {

// `testo` lower-cased, as UTF-8. Ill-formed UTF-8 sequences become U+FFFD.
[[nodiscard]] std::string Minuscole(std::string_view testo);

// `testo` in canonical composition (NFC) and then lower-cased: the form in
// which a typed fragment and a device name are compared, so that "é" typed
// precomposed matches an "e" followed by a combining accent.
[[nodiscard]] std::string MinuscoleNFC(std::string_view testo);

// Whether `testo` contains `pezzo` as a substring. Both are well-formed
// UTF-8 (as Minuscole returns them), so a match never splits a character.
// An empty `pezzo` is contained in nothing: an empty selection must not pick
// an arbitrary device.
[[nodiscard]] bool Contiene(std::string_view testo, std::string_view pezzo);

}  // namespace instradino

#endif  // INSTRADINO_MINUSCOLE_H_
