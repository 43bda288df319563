// Running built programs for instradino's end-to-end tests: a child with its
// standard streams on pipes and MAC_SIMULATO naming a shared simulated Mac (or
// unset). Every wait polls with a deadline; a child still running when its
// Figlio goes away is killed.
#ifndef INSTRADINO_E2E_UTIL_H_
#define INSTRADINO_E2E_UTIL_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace instradino::e2e {

using namespace std::chrono_literals;

struct Risultato {
  bool finito = false;  // exited by itself within the time limit
  int codice = -1;      // its exit code when it did
  std::string out, err;
};

class Figlio {
 public:
  // Starts the program `nome` of the build's program folder. With
  // `scartaOut` its standard output goes to /dev/null. Null when it cannot
  // start.
  static std::unique_ptr<Figlio> Avvia(const std::string& nome,
                                       const std::vector<std::string>& argomenti,
                                       const std::optional<std::filesystem::path>& cartella,
                                       bool scartaOut = false);
  Figlio(const Figlio&) = delete;
  Figlio& operator=(const Figlio&) = delete;
  ~Figlio();

  // Reads the child's output until standard error contains `testo`.
  bool AttendiStderr(const std::string& testo, std::chrono::milliseconds limite = 10s);
  void Segnale(int segnale);
  // Collects the output until both pipes close and the child exits; kills it
  // when `limite` passes first.
  Risultato Attendi(std::chrono::milliseconds limite = 10s);

 private:
  Figlio() = default;
  // One round of reading; false when the deadline passed or both pipes closed.
  bool Leggi(std::chrono::steady_clock::time_point scadenza);

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool atteso_ = false;
  Risultato r_;
};

// Runs the program to its end.
Risultato LanciaProgramma(const std::string& nome, const std::vector<std::string>& argomenti,
                          const std::optional<std::filesystem::path>& cartella,
                          std::chrono::milliseconds limite = 10s);

}  // namespace instradino::e2e

#endif  // INSTRADINO_E2E_UTIL_H_
