// Running the real programs for end-to-end tests: a child process with its
// standard output and error on pipes, lines read with a timeout (never a
// fixed sleep), and the exit status awaited with a timeout.
#ifndef VEDETTINO_E2E_PROCESSO_H_
#define VEDETTINO_E2E_PROCESSO_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vedettino::e2e {

// The path of a built program.
std::string Programma(const std::string& nome);

class Processo {
 public:
  // Starts `programma` with `argomenti`; `cartella` (when not empty) becomes
  // MAC_SIMULATO, otherwise the variable is removed.
  Processo(const std::string& programma, const std::vector<std::string>& argomenti,
           const std::string& cartella);
  ~Processo();  // kills the child if it still runs
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  pid_t pid() const { return pid_; }
  // The next line of standard output, or nothing after `secondi`.
  std::optional<std::string> Riga(double secondi);
  // The exit status (as from waitpid), or nothing after `secondi`.
  std::optional<int> Uscita(double secondi);
  // Everything written on standard error so far (after the process ended:
  // everything it wrote).
  std::string Errori();

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string buffer_;
  std::optional<int> stato_;
};

// Runs a program to its end; returns its exit code (-1 when it did not end
// within 10 s or died of a signal).
int Esegui(const std::string& programma, const std::vector<std::string>& argomenti,
           std::string* uscita = nullptr);

// Seconds on the monotonic clock.
double Adesso();

}  // namespace vedettino::e2e

#endif  // VEDETTINO_E2E_PROCESSO_H_
