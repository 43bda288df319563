// A device name inside a line of text: a control character in it would
// start a false field or a false line, so each one (C0, DEL, C1) is written
// as a single space. Everything else, invalid UTF-8 included, is kept.
#ifndef INSTRADINO_RIGA_SICURA_H_
#define INSTRADINO_RIGA_SICURA_H_

#include <string>
#include <string_view>

namespace instradino {

std::string PerRiga(std::string_view nome);

}  // namespace instradino

#endif  // INSTRADINO_RIGA_SICURA_H_
