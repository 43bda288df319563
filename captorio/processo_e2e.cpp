// Only the end-to-end tests use this file; it is compiled into them, not into
// the library (see CMakeLists.txt).
#include "processo_e2e.h"

#include "tubo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// The process's own environment, copied into the child's by Avvia.
extern char** environ;

namespace captorio::e2e {
namespace {

// Waits for `fd` to be readable within what is left of `fine`.
bool Pronto(int fd, std::chrono::steady_clock::time_point fine) {
  // The remaining time is rounded down to whole milliseconds, so with less than 1 ms left the wait
  // counts as expired without polling.
  const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
      fine - std::chrono::steady_clock::now());
  if (resto.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  // A timeout (0) and an error (-1) both give false. A closed write end wakes poll too, and the
  // caller's read then returns 0.
  return poll(&p, 1, static_cast<int>(resto.count())) > 0;
}

}  // namespace

std::unique_ptr<Processo> Processo::Avvia(const std::vector<std::string>& argv,
                                          const std::string& macSimulato) {
  int out[2], err[2];
  // If the second pipe fails, the first pair is closed so that no descriptor leaks.
  if (piattaforma::ApriTubo(out) != 0) return nullptr;
  if (piattaforma::ApriTubo(err) != 0) {
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  std::vector<std::string> ambiente;
  for (char** e = environ; *e != nullptr; ++e) {
    // Any inherited MAC_SIMULATO is dropped, so the child sees only the requested value, or none
    // when `macSimulato` is empty; 13 is the length of "MAC_SIMULATO=".
    if (std::strncmp(*e, "MAC_SIMULATO=", 13) != 0) ambiente.emplace_back(*e);
  }
  if (!macSimulato.empty()) ambiente.push_back("MAC_SIMULATO=" + macSimulato);
  std::vector<char*> envp, args;
  for (auto& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn wants non-const char*, so the arguments are copied into strings whose data() stays
  // valid until the spawn has returned.
  std::vector<std::string> copia = argv;
  for (auto& a : copia) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
  posix_spawn_file_actions_adddup2(&azioni, err[1], 2);
  // The child's standard input comes from /dev/null, so it can never wait on the test's own input.
  posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
  // The test ignores SIGPIPE; the program must start with default signals.
  posix_spawnattr_t attributi;
  posix_spawnattr_init(&attributi);
  sigset_t predefiniti;
  sigemptyset(&predefiniti);
  sigaddset(&predefiniti, SIGPIPE);
  sigaddset(&predefiniti, SIGTERM);
  sigaddset(&predefiniti, SIGINT);
  posix_spawnattr_setsigdefault(&attributi, &predefiniti);
  sigset_t nessuno;
  sigemptyset(&nessuno);
  posix_spawnattr_setsigmask(&attributi, &nessuno);
  // Without these flags the child would inherit the test's ignored SIGPIPE across exec. The empty
  // mask also unblocks every signal.
  posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // args[0] is used as a path; posix_spawn does not search PATH.
  const int esito = posix_spawn(&pid, args[0], &azioni, &attributi, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&azioni);
  posix_spawnattr_destroy(&attributi);
  // The parent's copies of the write ends must go, or the read ends would never reach end of file
  // after the child exits.
  close(out[1]);
  close(err[1]);
  if (esito != 0) {
    close(out[0]);
    close(err[0]);
    return nullptr;
  }
  std::unique_ptr<Processo> p(new Processo);
  p->pid_ = pid;
  p->out_ = out[0];
  p->err_ = err[0];
  Processo* self = p.get();
  // Draining standard error all the time keeps the child from blocking on a full pipe. The thread
  // ends at end of file and holds a raw `self`, so it is joined before the object goes.
  p->lettoreErr_ = std::thread([self] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(self->err_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->stderr_.append(buffer, static_cast<std::size_t>(n));
    }
  });
  return p;
}

Processo::~Processo() {
  // A child that was never waited for successfully is killed and reaped here, so no zombie is left
  // behind.
  if (!finito_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Joining comes after the child is dead, because the reader only stops at end of file.
  if (lettoreErr_.joinable()) lettoreErr_.join();
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

bool Processo::Leggi(void* dati, std::size_t n, std::chrono::milliseconds timeout) {
  const auto fine = std::chrono::steady_clock::now() + timeout;
  auto* cursore = static_cast<unsigned char*>(dati);
  while (n > 0) {
    // Every chunk polls against the same deadline, so `timeout` bounds the whole read and not each
    // part. On failure, bytes already read stay in `dati`.
    if (out_ < 0 || !Pronto(out_, fine)) return false;
    const ssize_t letti = read(out_, cursore, n);
    if (letti <= 0) return false;
    cursore += letti;
    n -= static_cast<std::size_t>(letti);
  }
  return true;
}

std::optional<std::string> Processo::LeggiRiga(std::chrono::milliseconds timeout) {
  std::string riga;
  char c = 0;
  // One byte per read, so nothing after the '\n' is taken from the pipe. Each byte gets a fresh
  // timeout, and a final line without '\n' is dropped.
  while (Leggi(&c, 1, timeout)) {
    riga += c;
    if (c == '\n') return riga;
  }
  return std::nullopt;
}

std::string Processo::LeggiFinoAllaFine(std::chrono::milliseconds timeout) {
  const auto fine = std::chrono::steady_clock::now() + timeout;
  std::string tutto;
  char buffer[65536];
  // Stops at end of file or at the deadline and returns what it has either way, so a timeout
  // cannot be told apart from a short stream.
  while (out_ >= 0 && Pronto(out_, fine)) {
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    tutto.append(buffer, static_cast<std::size_t>(n));
  }
  return tutto;
}

void Processo::ChiudiStdout() {
  // Once the read end is closed, the child's next writes fail with EPIPE or kill it with SIGPIPE,
  // which Avvia left at its default.
  if (out_ >= 0) close(out_);
  out_ = -1;
}

std::string Processo::Stderr() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stderr_;
}

bool Processo::AttendiStderr(const std::string& testo, std::chrono::milliseconds timeout) const {
  const auto fine = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < fine) {
    // Copies the text under the lock every 10 ms until it appears.
    if (Stderr().find(testo) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void Processo::Segnale(int segnale) { kill(pid_, segnale); }

std::optional<int> Processo::Attendi(std::chrono::milliseconds timeout) {
  const std::optional<int> codice = AttendiPid(pid_, timeout);
  if (codice) {
    finito_ = true;
    // Joined here so that Stderr() after a successful Attendi holds all of the child's output.
    if (lettoreErr_.joinable()) lettoreErr_.join();
  }
  return codice;
}

std::optional<int> AttendiPid(pid_t pid, std::chrono::milliseconds timeout) {
  const auto fine = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int stato = 0;
    const pid_t r = waitpid(pid, &stato, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(stato)) return WEXITSTATUS(stato);
      // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL gives 137.
      return 128 + WTERMSIG(stato);
    }
    if (r < 0 || std::chrono::steady_clock::now() >= fine) {
      // An error from waitpid returns at once with no kill. A timeout sends SIGKILL and gives up
      // without reaping.
      if (r >= 0) kill(pid, SIGKILL);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace captorio::e2e
