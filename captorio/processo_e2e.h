// Running the real captorio for end-to-end tests: a child process with its
// standard output and standard error on pipes, an optional state folder of
// the shared simulated Mac, and waits that poll with a timeout.
#ifndef CAPTORIO_PROCESSO_E2E_H_
#define CAPTORIO_PROCESSO_E2E_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace captorio::e2e {

using namespace std::chrono_literals;

class Processo {
 public:
  // Starts argv[0] with the environment of this process, MAC_SIMULATO set to
  // `macSimulato` (or removed when empty). Null when it cannot start.
  static std::unique_ptr<Processo> Avvia(const std::vector<std::string>& argv,
                                         const std::string& macSimulato);
  ~Processo();

  pid_t pid() const { return pid_; }
  // Reads exactly n bytes of standard output; false on end of file or timeout.
  bool Leggi(void* dati, std::size_t n, std::chrono::milliseconds timeout = 5s);
  // Reads one line (with its '\n') of standard output.
  std::optional<std::string> LeggiRiga(std::chrono::milliseconds timeout = 5s);
  // Everything on standard output until end of file.
  std::string LeggiFinoAllaFine(std::chrono::milliseconds timeout = 10s);
  void ChiudiStdout();
  std::string Stderr() const;
  // Waits until standard error contains `testo`.
  bool AttendiStderr(const std::string& testo, std::chrono::milliseconds timeout = 10s) const;
  void Segnale(int segnale);
  // The exit code; absent on timeout (the process is then killed).
  std::optional<int> Attendi(std::chrono::milliseconds timeout = 10s);

 private:
  Processo() = default;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool finito_ = false;
  std::thread lettoreErr_;
  mutable std::mutex mutex_;
  std::string stderr_;
};

// Waits for a child that is not ours to start with (re-parented to us as a
// subreaper); the exit code, or absent on timeout.
std::optional<int> AttendiPid(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace captorio::e2e

#endif  // CAPTORIO_PROCESSO_E2E_H_
