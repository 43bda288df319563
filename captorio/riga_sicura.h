// A device name inside a line of text: a control character in it would
// start a false field or a false line, so each one (C0, DEL, C1) is written
// as a single space. Everything else, invalid UTF-8 included, is kept.
#ifndef CAPTORIO_RIGA_SICURA_H_
#define CAPTORIO_RIGA_SICURA_H_

#include <string>
#include <string_view>

namespace captorio {

std::string PerRiga(std::string_view nome);

}  // namespace captorio

#endif  // CAPTORIO_RIGA_SICURA_H_
