/*
 * Makes a name fit on one line by replacing each C0 control, DEL and UTF-8 encoded C1 control with
 * a single space; every other byte passes unchanged.
 */
#include "comune/per_riga.h"

namespace comune {

std::string PerRiga(std::string_view nome) {
  std::string riga;
  riga.reserve(nome.size());
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const auto c = static_cast<unsigned char>(nome[i]);
    if (c < 0x20 || c == 0x7F) {
      riga += ' ';
    } else if (c == 0xC2 && i + 1 < nome.size() &&
               static_cast<unsigned char>(nome[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(nome[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the C1 controls, two bytes in UTF-8.
      riga += ' ';
      // Skips the continuation byte, so the two-byte control yields exactly one space.
      ++i;
    } else {
      riga += nome[i];
    }
  }
  return riga;
}

}  // namespace comune
