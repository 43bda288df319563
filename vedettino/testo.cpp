/*
 * Lowercases and trims UTF-8 text in two ways: pure-ASCII input is handled byte by byte, and
 * anything else goes through ICU's UTF-16 UnicodeString and back. Both trims share one ICU loop,
 * which a predicate tells which code points to drop, and a byte trim with a matching set of
 * discard characters.
 */
#include "testo.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vedettino {

namespace {

// Pure ASCII texts (nearly every tile and title) skip the conversion to
// UTF-16: ICU's rules give the same result on them.
bool ascii(std::string_view t) {
  for (unsigned char c : t)
    if (c >= 0x80) return false;
  return true;
}

// Input that is all discards, such as " \t ", gives the empty string; otherwise the result is the
// span from the first to the last kept byte.
std::string tagliaAscii(std::string_view t, std::string_view scarti) {
  size_t inizio = t.find_first_not_of(scarti);
  if (inizio == std::string_view::npos) return "";
  size_t fine = t.find_last_not_of(scarti);
  return std::string(t.substr(inizio, fine - inizio + 1));
}

// Tab is a control character, not Zs, so it is added by hand.
bool spazio(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool spazioORiga(UChar32 c) { return u_isUWhiteSpace(c); }

template <typename Pred>
std::string taglia(std::string_view testo, Pred scartare) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(testo.data(), static_cast<int32_t>(testo.size())));
  int32_t inizio = 0;
  int32_t fine = u.length();
  while (inizio < fine && scartare(u.char32At(inizio))) inizio = u.moveIndex32(inizio, 1);
  while (fine > inizio) {
    int32_t prima = u.moveIndex32(fine, -1);
    if (!scartare(u.char32At(prima))) break;
    fine = prima;
  }
  std::string out;
  u.tempSubStringBetween(inizio, fine).toUTF8String(out);
  return out;
}

}  // namespace

std::string minuscolo(std::string_view testo) {
  if (ascii(testo)) {
    std::string out(testo);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(testo.data(), static_cast<int32_t>(testo.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string tagliaSpazi(std::string_view testo) {
  if (ascii(testo)) return tagliaAscii(testo, " \t");
  return taglia(testo, spazio);
}

std::string tagliaSpaziERighe(std::string_view testo) {
  if (ascii(testo)) return tagliaAscii(testo, " \t\n\v\f\r");
  return taglia(testo, spazioORiga);
}

}  // namespace vedettino
