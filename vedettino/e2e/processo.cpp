/*
 * Starts a child with fork and execv, with its stdout and stderr on two pipes, and reads them from
 * the parent. Riga buffers stdout and returns one line per call within a deadline. Uscita polls
 * waitpid until a deadline and caches the status. Errori drains stderr without blocking, and the
 * destructor kills and reaps a child whose status was never collected. Esegui chains these into a
 * run-to-completion call.
 */
#include "processo.h"

#include "tubo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vedettino::e2e {

double Adesso() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The directory is ZIMBRANO_BIN_DIR, fixed when this file is compiled.
std::string Programma(const std::string& nome) { return std::string(ZIMBRANO_BIN_DIR) + "/" + nome; }

Processo::Processo(const std::string& programma, const std::vector<std::string>& argomenti,
                   const std::string& cartella) {
  int out[2], err[2];
  // If a pipe cannot be opened, no child is started and pid_ stays -1, so the destructor has
  // nothing to kill.
  if (piattaforma::ApriTubo(out) != 0 || piattaforma::ApriTubo(err) != 0) return;
  std::vector<std::string> args = {programma};
  args.insert(args.end(), argomenti.begin(), argomenti.end());
  pid_ = ::fork();
  // In the child, the pipe write ends become descriptors 1 and 2; exit status 127 is reported if
  // execv fails.
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (cartella.empty())
      ::unsetenv("MAC_SIMULATO");
    else
      ::setenv("MAC_SIMULATO", cartella.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  ::fcntl(err_, F_SETFL, O_NONBLOCK);
}

Processo::~Processo() {
  // Only a child whose status Uscita never collected is killed and reaped.
  if (pid_ > 0 && !stato_) {
    ::kill(pid_, SIGKILL);
    int s = 0;
    ::waitpid(pid_, &s, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

std::optional<std::string> Processo::Riga(double secondi) {
  double fine = Adesso() + secondi;
  for (;;) {
    // A complete line already buffered is returned without touching the pipe; the newline is
    // dropped.
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string riga = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return riga;
    }
    double resta = fine - Adesso();
    if (resta <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    // The timeout is in milliseconds plus 1, so a remainder below one millisecond does not round
    // to 0; for example, 0.0004 s gives 1 ms.
    int r = ::poll(&p, 1, static_cast<int>(resta * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    // Bytes without a final newline, left in buffer_, are never returned.
    if (n <= 0) return std::nullopt;  // end of output
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<int> Processo::Uscita(double secondi) {
  // The status is cached because waitpid cannot report the same child twice.
  if (stato_) return stato_;
  double fine = Adesso() + secondi;
  // The do-while checks at least once, even when secondi is 0.
  do {
    int s = 0;
    pid_t r = ::waitpid(pid_, &s, WNOHANG);
    if (r == pid_) {
      stato_ = s;
      return stato_;
    }
    ::usleep(10000);  // polling for the end, bounded by `secondi`
  } while (Adesso() < fine);
  return std::nullopt;
}

std::string Processo::Errori() {
  std::string testo;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(err_, buf, sizeof buf)) > 0) testo.append(buf, static_cast<size_t>(n));
  return testo;
}

int Esegui(const std::string& programma, const std::vector<std::string>& argomenti,
           std::string* uscita) {
  Processo p(programma, argomenti, "");
  std::string tutto;
  while (auto r = p.Riga(10)) tutto += *r + "\n";
  if (uscita) *uscita = tutto;
  auto s = p.Uscita(10);
  // -1 also for a child ended by a signal; otherwise the exit code.
  if (!s || !WIFEXITED(*s)) return -1;
  return WEXITSTATUS(*s);
}

}  // namespace vedettino::e2e
