#include "minuscole.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace instradino {

namespace {

// Only ICU's C functions: the Mac's own ICU (libicucore) exports no others.
// Each step sizes its output by a preflight call, so a long name is never
// cut.
bool InUTF16(std::string_view testo, std::vector<UChar>& u) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8WithSub(nullptr, 0, &n, testo.data(), static_cast<int32_t>(testo.size()), 0xFFFD,
                       nullptr, &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
  u.assign(static_cast<std::size_t>(n) + 1, 0);
  e = U_ZERO_ERROR;
  u_strFromUTF8WithSub(u.data(), n + 1, &n, testo.data(), static_cast<int32_t>(testo.size()),
                       0xFFFD, nullptr, &e);
  u.resize(static_cast<std::size_t>(n));
  return U_SUCCESS(e);
}

std::string InUTF8(const std::vector<UChar>& u) {
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = 0;
  u_strToUTF8WithSub(nullptr, 0, &n, u.data(), static_cast<int32_t>(u.size()), 0xFFFD, nullptr,
                     &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return std::string();
  std::string risultato(static_cast<std::size_t>(n) + 1, '\0');
  e = U_ZERO_ERROR;
  u_strToUTF8WithSub(risultato.data(), n + 1, &n, u.data(), static_cast<int32_t>(u.size()),
                     0xFFFD, nullptr, &e);
  if (U_FAILURE(e)) return std::string();
  risultato.resize(static_cast<std::size_t>(n));
  return risultato;
}

std::vector<UChar> MinuscoleUTF16(const std::vector<UChar>& u) {
  UErrorCode e = U_ZERO_ERROR;
  // The root locale: no Turkish or Lithuanian special rules, whatever the
  // user's language is.
  const int32_t n =
      u_strToLower(nullptr, 0, u.data(), static_cast<int32_t>(u.size()), "", &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return u;
  std::vector<UChar> giu(static_cast<std::size_t>(n) + 1, 0);
  e = U_ZERO_ERROR;
  const int32_t scritti =
      u_strToLower(giu.data(), n + 1, u.data(), static_cast<int32_t>(u.size()), "", &e);
  if (U_FAILURE(e)) return u;
  giu.resize(static_cast<std::size_t>(scritti));
  return giu;
}

// Canonically equivalent texts (é precomposed, or e and a combining accent)
// become the same code points, as the Mac's own comparison treats them.
std::vector<UChar> NFC(const std::vector<UChar>& u) {
  UErrorCode e = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&e);
  if (U_FAILURE(e)) return u;
  const int32_t n =
      unorm2_normalize(nfc, u.data(), static_cast<int32_t>(u.size()), nullptr, 0, &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return u;
  std::vector<UChar> normale(static_cast<std::size_t>(n) + 1, 0);
  e = U_ZERO_ERROR;
  const int32_t scritti = unorm2_normalize(nfc, u.data(), static_cast<int32_t>(u.size()),
                                           normale.data(), n + 1, &e);
  if (U_FAILURE(e)) return u;
  normale.resize(static_cast<std::size_t>(scritti));
  return normale;
}

}  // namespace

std::string Minuscole(std::string_view testo) {
  std::vector<UChar> u;
  if (!InUTF16(testo, u)) return std::string();
  return InUTF8(MinuscoleUTF16(u));
}

std::string MinuscoleNFC(std::string_view testo) {
  std::vector<UChar> u;
  if (!InUTF16(testo, u)) return std::string();
  return InUTF8(MinuscoleUTF16(NFC(u)));
}

bool Contiene(std::string_view testo, std::string_view pezzo) {
  if (pezzo.empty()) return false;
  return testo.find(pezzo) != std::string_view::npos;
}

}  // namespace instradino
