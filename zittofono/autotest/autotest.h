// The built-in self-test ("--autotest"): fixed scenarios run against the
// real engine and journal store, with fake Macs in memory and throw-away
// folders under the temporary directory. One line per check ("✓ label" or
// "✗ label: obtained invece di expected"), then a summary line.
#ifndef ZITTOFONO_AUTOTEST_AUTOTEST_H_
#define ZITTOFONO_AUTOTEST_AUTOTEST_H_

#include <functional>
#include <string>

namespace zittofono {

// Runs every scenario, printing through `stampa`; returns 0 when every check
// passed, 1 otherwise.
int autotest(const std::function<void(const std::string&)>& stampa);

}  // namespace zittofono

#endif  // ZITTOFONO_AUTOTEST_AUTOTEST_H_
