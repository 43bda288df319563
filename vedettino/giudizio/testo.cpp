#include "giudizio/testo.h"

// The Mac's own ICU (libicucore) exports only the C API: keeping the C++ one
// out of sight here makes the Linux build refuse what the Mac could not link.
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <vector>

namespace vedettino {

namespace {

constexpr UChar32 kSostituto = 0xFFFD;

// Pure ASCII texts (nearly every tile and title) skip the conversion to
// UTF-16: ICU's rules give the same result on them.
bool Ascii(std::string_view t) {
  for (unsigned char c : t)
    if (c >= 0x80) return false;
  return true;
}

std::string TagliaAscii(std::string_view t, std::string_view scarti) {
  size_t inizio = t.find_first_not_of(scarti);
  if (inizio == std::string_view::npos) return "";
  size_t fine = t.find_last_not_of(scarti);
  return std::string(t.substr(inizio, fine - inizio + 1));
}

// Runs an ICU call that fills a buffer of `capienza` units and reports the
// length it needed; a second call gets exactly that room when the first
// did not fit.
template <typename Unita, typename Chiamata>
std::vector<Unita> Riempi(std::int32_t capienza, Chiamata chiamata) {
  std::vector<Unita> uscita(static_cast<std::size_t>(capienza) + 1);
  UErrorCode errore = U_ZERO_ERROR;
  std::int32_t lunghezza = chiamata(uscita.data(), static_cast<std::int32_t>(uscita.size()),
                                    &errore);
  if (errore == U_BUFFER_OVERFLOW_ERROR) {
    uscita.resize(static_cast<std::size_t>(lunghezza) + 1);
    errore = U_ZERO_ERROR;
    lunghezza = chiamata(uscita.data(), static_cast<std::int32_t>(uscita.size()), &errore);
  }
  if (U_FAILURE(errore)) lunghezza = 0;
  uscita.resize(static_cast<std::size_t>(lunghezza));
  return uscita;
}

// Invalid bytes become U+FFFD, one per maximal ill-formed subsequence.
std::vector<UChar> Utf16(std::string_view testo) {
  const auto n = static_cast<std::int32_t>(testo.size());
  // Every UTF-8 byte gives at most one UTF-16 unit.
  return Riempi<UChar>(n, [&](UChar* u, std::int32_t capienza, UErrorCode* errore) {
    std::int32_t lunghezza = 0;
    u_strFromUTF8WithSub(u, capienza, &lunghezza, testo.data(), n, kSostituto, nullptr, errore);
    return lunghezza;
  });
}

std::string Utf8(const UChar* u, std::int32_t n) {
  // Every UTF-16 unit gives at most three UTF-8 bytes.
  const std::vector<char> byte =
      Riempi<char>(n * 3, [&](char* b, std::int32_t capienza, UErrorCode* errore) {
        std::int32_t lunghezza = 0;
        u_strToUTF8WithSub(b, capienza, &lunghezza, u, n, kSostituto, nullptr, errore);
        return lunghezza;
      });
  return std::string(byte.begin(), byte.end());
}

bool Spazio(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool SpazioORiga(UChar32 c) { return u_isUWhiteSpace(c); }

template <typename Pred>
std::string Taglia(std::string_view testo, Pred scartare) {
  const std::vector<UChar> u = Utf16(testo);
  const auto lunghezza = static_cast<std::int32_t>(u.size());
  std::int32_t inizio = 0;
  std::int32_t fine = lunghezza;
  while (inizio < fine) {
    std::int32_t dopo = inizio;
    UChar32 c;
    U16_NEXT(u.data(), dopo, lunghezza, c);
    if (!scartare(c)) break;
    inizio = dopo;
  }
  while (fine > inizio) {
    std::int32_t prima = fine;
    UChar32 c;
    U16_PREV(u.data(), 0, prima, c);
    if (!scartare(c)) break;
    fine = prima;
  }
  return Utf8(u.data() + inizio, fine - inizio);
}

}  // namespace

std::string Minuscolo(std::string_view testo) {
  if (Ascii(testo)) {
    std::string out(testo);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::vector<UChar> u = Utf16(testo);
  const auto n = static_cast<std::int32_t>(u.size());
  // The root locale: no language's special casing rules.
  const std::vector<UChar> minuscole =
      Riempi<UChar>(n, [&](UChar* m, std::int32_t capienza, UErrorCode* errore) {
        return u_strToLower(m, capienza, u.data(), n, "", errore);
      });
  return Utf8(minuscole.data(), static_cast<std::int32_t>(minuscole.size()));
}

std::string TagliaSpazi(std::string_view testo) {
  if (Ascii(testo)) return TagliaAscii(testo, " \t");
  return Taglia(testo, Spazio);
}

std::string TagliaSpaziERighe(std::string_view testo) {
  if (Ascii(testo)) return TagliaAscii(testo, " \t\n\v\f\r");
  return Taglia(testo, SpazioORiga);
}

}  // namespace vedettino
