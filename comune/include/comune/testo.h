// Unicode text as the programs read it: case mapping, normalisation and the
// trimming of white space, on ICU's C API (the Mac's own ICU, libicucore,
// exports no other). Texts are UTF-8.
//
// The programs trim by different rules, and each rule has its own name here:
//   TagliaSpazi                the space separators (Zs) and tab; line
//                              breaks stay (a tile's parts)
//   TagliaSpaziERighe          every Unicode white space, line breaks too
//                              (an accessibility title)
//   TagliaSpaziERigheIntatto   the same set, but every other byte stays as
//                              received, ill-formed ones too (a command word)
// The functions that build a new text read an ill-formed byte sequence as
// U+FFFD, one per maximal ill-formed subsequence.
//
// Thread safety: every function may be called from any thread.
#ifndef COMUNE_TESTO_H_
#define COMUNE_TESTO_H_

#include <string>
#include <string_view>

namespace comune {

// Full Unicode lowercasing in the root locale, so no language's special
// rules: "İ" becomes "i̇" (two code points), "ẞ" becomes "ß", a word-final
// "Σ" becomes "ς".
[[nodiscard]] std::string Minuscolo(std::string_view testo);

// `testo` in canonical composition (NFC) and then lowercased: the form in
// which a typed fragment and a name are compared, so that "é" typed
// precomposed matches an "e" followed by a combining accent.
[[nodiscard]] std::string MinuscoloNFC(std::string_view testo);

// Trims the space separators (general category Zs) and tab from both ends.
[[nodiscard]] std::string TagliaSpazi(std::string_view testo);

// Trims every Unicode white space (the White_Space property), line breaks
// included, from both ends.
[[nodiscard]] std::string TagliaSpaziERighe(std::string_view testo);

// Trims the same white space as TagliaSpaziERighe and returns the rest of
// `testo` untouched. A byte that does not start a sequence is a character of
// its own and never a space; a two- or three-byte sequence counts as the
// code point its bits spell.
[[nodiscard]] std::string_view TagliaSpaziERigheIntatto(std::string_view testo);

// Whether `testo` contains `pezzo`. Both are well-formed UTF-8 (as
// Minuscolo returns them), so a match never splits a character. An empty
// `pezzo` is contained in nothing: an empty fragment must not pick the
// first name it is compared with.
[[nodiscard]] bool Contiene(std::string_view testo, std::string_view pezzo);

}  // namespace comune

#endif  // COMUNE_TESTO_H_
