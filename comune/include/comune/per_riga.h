// A device name inside a line of text: a control character in it would
// start a false field or a false line, so each one (C0, DEL, C1) is written
// as a single space. Everything else, invalid UTF-8 included, is kept.
#ifndef COMUNE_PER_RIGA_H_
#define COMUNE_PER_RIGA_H_

#include <string>
#include <string_view>

namespace comune {

[[nodiscard]] std::string PerRiga(std::string_view nome);

}  // namespace comune

#endif  // COMUNE_PER_RIGA_H_
