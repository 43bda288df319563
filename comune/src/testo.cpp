#include "comune/testo.h"

// Only ICU's C API: keeping the C++ one out of sight makes the Linux build
// refuse what the Mac's libicucore could not link.
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace comune {

namespace {

constexpr UChar32 kSostituto = 0xFFFD;

// Pure ASCII texts (nearly every name and title) skip the conversion to
// UTF-16: ICU's rules give the same result on them.
bool Ascii(std::string_view t) {
  for (unsigned char c : t)
    if (c >= 0x80) return false;
  return true;
}

std::string MinuscoloAscii(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TagliaAscii(std::string_view t, std::string_view scarti) {
  const size_t inizio = t.find_first_not_of(scarti);
  if (inizio == std::string_view::npos) return "";
  const size_t fine = t.find_last_not_of(scarti);
  return std::string(t.substr(inizio, fine - inizio + 1));
}

// Runs an ICU call that fills a buffer of `capienza` units and reports the
// length it needed; a second call gets exactly that room when the first
// did not fit, so a long text is never cut.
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

std::string Utf8(const std::vector<UChar>& u) {
  return Utf8(u.data(), static_cast<std::int32_t>(u.size()));
}

std::vector<UChar> MinuscoloUtf16(const std::vector<UChar>& u) {
  const auto n = static_cast<std::int32_t>(u.size());
  // The root locale: no Turkish or Lithuanian special rules, whatever the
  // user's language is.
  return Riempi<UChar>(n, [&](UChar* m, std::int32_t capienza, UErrorCode* errore) {
    return u_strToLower(m, capienza, u.data(), n, "", errore);
  });
}

// Canonically equivalent texts (é precomposed, or e and a combining accent)
// become the same code points, as the Mac's own comparison treats them.
std::vector<UChar> Nfc(const std::vector<UChar>& u) {
  UErrorCode errore = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&errore);
  if (U_FAILURE(errore)) return u;
  const auto n = static_cast<std::int32_t>(u.size());
  return Riempi<UChar>(n, [&](UChar* m, std::int32_t capienza, UErrorCode* e) {
    return unorm2_normalize(nfc, u.data(), n, m, capienza, e);
  });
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

// The code point starting at byte i and its length in bytes. No white space
// is longer than three bytes, so longer sequences need no reading: their
// lead byte, like any byte that starts no sequence, stands for itself.
std::pair<UChar32, std::size_t> CarattereGrezzo(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  UChar32 v = 0;
  if (c < 0x80) return {c, 1};
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    v = c & 0x0F;
  } else {
    return {kSostituto, 1};
  }
  if (i + n > s.size()) return {kSostituto, 1};
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {kSostituto, 1};
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  return {v, n};
}

}  // namespace

std::string Minuscolo(std::string_view testo) {
  if (Ascii(testo)) return MinuscoloAscii(testo);
  return Utf8(MinuscoloUtf16(Utf16(testo)));
}

std::string MinuscoloNFC(std::string_view testo) {
  // ASCII is its own canonical composition.
  if (Ascii(testo)) return MinuscoloAscii(testo);
  return Utf8(MinuscoloUtf16(Nfc(Utf16(testo))));
}

std::string TagliaSpazi(std::string_view testo) {
  if (Ascii(testo)) return TagliaAscii(testo, " \t");
  return Taglia(testo, Spazio);
}

std::string TagliaSpaziERighe(std::string_view testo) {
  if (Ascii(testo)) return TagliaAscii(testo, " \t\n\v\f\r");
  return Taglia(testo, SpazioORiga);
}

std::string_view TagliaSpaziERigheIntatto(std::string_view testo) {
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    const auto [c, n] = CarattereGrezzo(testo, inizio);
    if (!SpazioORiga(c)) break;
    inizio += n;
  }
  // Scanning forward keeps multi-byte characters whole; the end is the end
  // of the last character that is not a space.
  std::size_t fine = inizio;
  for (std::size_t i = inizio; i < testo.size();) {
    const auto [c, n] = CarattereGrezzo(testo, i);
    i += n;
    if (!SpazioORiga(c)) fine = i;
  }
  return testo.substr(inizio, fine - inizio);
}

bool Contiene(std::string_view testo, std::string_view pezzo) {
  if (pezzo.empty()) return false;
  return testo.find(pezzo) != std::string_view::npos;
}

}  // namespace comune
