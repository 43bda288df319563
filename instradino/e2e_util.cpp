/*
 * Starts built programs with posix_spawn and collects their output for the end-to-end tests. Avvia
 * builds argv and an environment from which any MAC_SIMULATO is dropped and added again only when
 * a folder is given. It points standard input at /dev/null, sends output and error to pipes and
 * keeps the read ends. Leggi runs one poll-and-read round into r_: AttendiStderr repeats it until
 * a text appears, and Attendi repeats it until both pipes close and then reaps the child. Attendi
 * marks the child reaped, so the destructor kills and reaps only a child nobody waited for.
 */
#include "e2e_util.h"

#include "tubo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

extern char** environ;

namespace instradino::e2e {
namespace {

// Milliseconds left until `scadenza`, clamped to 0..1000, so one poll waits at most a second. With
// 2500 ms left this gives 1000; once the deadline has passed it gives 0 and poll returns at once.
int Restante(std::chrono::steady_clock::time_point scadenza) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      scadenza - std::chrono::steady_clock::now())
                      .count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}

}  // namespace

std::unique_ptr<Figlio> Figlio::Avvia(const std::string& nome,
                                      const std::vector<std::string>& argomenti,
                                      const std::optional<std::filesystem::path>& cartella,
                                      bool scartaOut) {
  // posix_spawn does no PATH search, so the program is named by its full path in the build's
  // program folder.
  const std::string programma = std::string(ZIMBRANO_BIN_DIR) + "/" + nome;
  std::vector<std::string> parole{programma};
  parole.insert(parole.end(), argomenti.begin(), argomenti.end());
  std::vector<char*> argv;
  for (auto& p : parole) argv.push_back(p.data());
  argv.push_back(nullptr);

  std::vector<std::string> ambiente;
  // Any inherited MAC_SIMULATO is dropped, so with no folder the variable is unset in the child
  // instead of carrying the parent's value.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "MAC_SIMULATO=", 13) != 0) ambiente.emplace_back(*e);
  }
  if (cartella) ambiente.push_back("MAC_SIMULATO=" + cartella->string());
  std::vector<char*> envp;
  for (auto& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);

  int tuboOut[2] = {-1, -1}, tuboErr[2] = {-1, -1};
  // With scartaOut no output pipe is made and tuboOut stays -1, which the rest of the class treats
  // as a pipe already closed.
  if ((!scartaOut && piattaforma::ApriTubo(tuboOut) != 0) || piattaforma::ApriTubo(tuboErr) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
  if (scartaOut) {
    posix_spawn_file_actions_addopen(&azioni, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&azioni, tuboOut[1], 1);
  }
  posix_spawn_file_actions_adddup2(&azioni, tuboErr[1], 2);
  pid_t pid = -1;
  const int avvio =
      posix_spawn(&pid, programma.c_str(), &azioni, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&azioni);
  // The parent closes its write ends so the read ends reach end of file once the child exits; the
  // -1 of a pipe that was never made is skipped.
  for (int fd : {tuboOut[1], tuboErr[1]}) {
    if (fd >= 0) close(fd);
  }
  if (avvio != 0) {
    ADD_FAILURE() << "cannot start " << programma << ": " << std::strerror(avvio);
    for (int fd : {tuboOut[0], tuboErr[0]}) {
      if (fd >= 0) close(fd);
    }
    return nullptr;
  }
  std::unique_ptr<Figlio> f(new Figlio());
  f->pid_ = pid;
  f->out_ = tuboOut[0];
  f->err_ = tuboErr[0];
  return f;
}

Figlio::~Figlio() {
  // A child that Attendi never reaped is killed and then waited for, so it leaves no zombie.
  if (!atteso_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

bool Figlio::Leggi(std::chrono::steady_clock::time_point scadenza) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (out_ < 0 && err_ < 0) return false;
  const int pronti = poll(fds, 2, Restante(scadenza));
  if (pronti > 0) {
    int* descrittori[2] = {&out_, &err_};
    std::string* destinazioni[2] = {&r_.out, &r_.err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        destinazioni[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(*descrittori[i]);
        *descrittori[i] = -1;
      }
    }
  }
  return std::chrono::steady_clock::now() < scadenza;
}

bool Figlio::AttendiStderr(const std::string& testo, std::chrono::milliseconds limite) {
  const auto scadenza = std::chrono::steady_clock::now() + limite;
  while (r_.err.find(testo) == std::string::npos) {
    // Leggi returns false at the deadline or once both pipes are closed. The text may have arrived
    // during that last round, hence the final search.
    if (!Leggi(scadenza)) return r_.err.find(testo) != std::string::npos;
  }
  return true;
}

void Figlio::Segnale(int segnale) { kill(pid_, segnale); }

Risultato Figlio::Attendi(std::chrono::milliseconds limite) {
  const auto scadenza = std::chrono::steady_clock::now() + limite;
  while ((out_ >= 0 || err_ >= 0) && Leggi(scadenza)) {
  }
  int stato = 0;
  pid_t fatto = 0;
  while ((fatto = waitpid(pid_, &stato, WNOHANG)) == 0 && Restante(scadenza) > 0) {
    poll(nullptr, 0, 5);
  }
  if (fatto == pid_) {
    r_.finito = WIFEXITED(stato);
    r_.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
  } else {
    kill(pid_, SIGKILL);
    waitpid(pid_, &stato, 0);
  }
  atteso_ = true;
  return r_;
}

Risultato LanciaProgramma(const std::string& nome, const std::vector<std::string>& argomenti,
                          const std::optional<std::filesystem::path>& cartella,
                          std::chrono::milliseconds limite) {
  std::unique_ptr<Figlio> f = Figlio::Avvia(nome, argomenti, cartella);
  if (!f) return {};
  return f->Attendi(limite);
}

}  // namespace instradino::e2e
