// rigaJSON: the one writer of zittofono's JSON lines (status lines, restore
// line, the self-test's check).
//
// The text is comune::TestoJson's compact form: no white space between
// tokens, keys in ascending byte order, "/" written as "\/", never a line
// break. When the value cannot be written (for instance a string that is not
// valid UTF-8) the line is exactly kRigaIlleggibile, which the parent reads
// as a status that says nothing is muted.
#ifndef ZITTOFONO_MOTORE_RIGA_JSON_H_
#define ZITTOFONO_MOTORE_RIGA_JSON_H_

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zittofono {

inline constexpr std::string_view kRigaIlleggibile =
    R"({"errori":["stato illeggibile"],"muto":false})";

// Serialises `oggetto` (normally a string-keyed object) as described above.
std::string rigaJSON(const nlohmann::json& oggetto);

}  // namespace zittofono

#endif  // ZITTOFONO_MOTORE_RIGA_JSON_H_
