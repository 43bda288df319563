// The self-tests' checker: one line per check, "✓ label" when the value is
// the expected one, "✗ label: got instead of expected" when not, and a count
// of the failures. Each program prints its own summary from the count.
#ifndef COMUNE_VERIFICHE_H_
#define COMUNE_VERIFICHE_H_

#include <functional>
#include <string>

namespace comune {

class Verifiche {
 public:
  using Scrivi = std::function<void(const std::string&)>;

  explicit Verifiche(Scrivi scrivi) : scrivi_(std::move(scrivi)) {}

  void Atteso(const std::string& etichetta, const std::string& ottenuto,
              const std::string& atteso);
  [[nodiscard]] int Sbagliati() const { return sbagliati_; }
  // A line of the program's own (a summary, a heading).
  void Riga(const std::string& riga) const { scrivi_(riga); }

 private:
  Scrivi scrivi_;
  int sbagliati_ = 0;
};

}  // namespace comune

#endif  // COMUNE_VERIFICHE_H_
