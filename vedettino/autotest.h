// vedettino's built-in regression suite ("--autotest"): fixed tile texts
// through the grammar, fixed sequences of readings through fresh judges,
// and one verdict through the JSON line writer. One line per check, then a
// summary; needs neither Zoom nor the accessibility interface.
#ifndef VEDETTINO_AUTOTEST_H_
#define VEDETTINO_AUTOTEST_H_

#include <functional>
#include <string>
#include <string_view>

namespace vedettino {

// Counts and prints the checks.
class Verifiche {
 public:
  explicit Verifiche(std::function<void(std::string_view)> scrivi) : scrivi_(std::move(scrivi)) {}

  // "✓ label" when equal; else "✗ label: obtained invece di expected", and
  // one more error.
  void atteso(const std::string& etichetta, const std::string& ottenuto,
              const std::string& previsto);
  int errori() const { return errori_; }
  // Prints the summary; returns the exit status (0 only without errors).
  int chiudi();

 private:
  std::function<void(std::string_view)> scrivi_;
  int errori_ = 0;
};

// Runs every check; returns the exit status.
int autotest(const std::function<void(std::string_view)>& scrivi);

}  // namespace vedettino

#endif  // VEDETTINO_AUTOTEST_H_
