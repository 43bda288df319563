#include "minuscole.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace instradino {

std::string Minuscole(std::string_view testo) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(testo.data(), static_cast<int32_t>(testo.size())));
  // The root locale: no Turkish or Lithuanian special rules, whatever the
  // user's language is.
  u.toLower(icu::Locale::getRoot());
  std::string risultato;
  u.toUTF8String(risultato);
  return risultato;
}

bool Contiene(std::string_view testo, std::string_view pezzo) {
  if (pezzo.empty()) return false;
  return testo.find(pezzo) != std::string_view::npos;
}

}  // namespace instradino
