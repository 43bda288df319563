// vedettino's built-in regression suite ("--autotest"): fixed tile texts
// through the grammar, fixed sequences of readings through fresh judges,
// and one verdict through the JSON line writer. One line per check (the
// shared checker's "✓"/"✗" lines), then a summary; needs neither Zoom nor
// the accessibility interface.
#ifndef VEDETTINO_AUTOTEST_AUTOTEST_H_
#define VEDETTINO_AUTOTEST_AUTOTEST_H_

#include <functional>
#include <string_view>

namespace comune {
class Verifiche;
}  // namespace comune

namespace vedettino {

// Prints the summary of the checks made so far: "autotest: tutto giusto", or
// the count of failures; returns the exit status (0 only without failures).
[[nodiscard]] int Riepilogo(const comune::Verifiche& verifiche);

// Runs every check; returns the exit status.
[[nodiscard]] int autotest(const std::function<void(std::string_view)>& scrivi);

}  // namespace vedettino

#endif  // VEDETTINO_AUTOTEST_AUTOTEST_H_
