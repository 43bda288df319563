/*
 * Starts a built program as a child with its standard streams on pipes, optionally under an
 * intermediate forked parent that reports the program's pid through an extra pipe. Output read
 * from the child is buffered in uscita_ and errori_ by Pompa, which polls both pipes at once so
 * neither fills while the other is awaited. Each reading method turns its `entro` into a deadline
 * and loops until its condition is met, standard output ends, or the deadline passes. The
 * destructor kills and reaps whatever still runs, and Esegui combines start, read and wait into
 * one call under a single deadline.
 */
#include "comune/prove/figlio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>

#include "sottomietitore.h"
#include "tubo.h"

// The calling process's environment, which Ambiente copies as the base for the child's.
extern char** environ;

namespace comune::prove {
namespace {

using Orologio = std::chrono::steady_clock;

// Builds the child's environment: every inherited entry is kept unless its name is in `senza` or
// is redefined by an addition, and the additions are appended after. With environ {HOME=/h,
// MAC_SIMULATO=/e}, senza {HOME}, ambiente {EXTRA=x} and no macSimulato, the result is just
// {EXTRA=x}.
std::vector<std::string> Ambiente(const OpzioniFiglio& o) {
  std::vector<std::string> aggiunte = o.ambiente;
  std::vector<std::string> senza = o.senza;
  if (o.macSimulato) {
    aggiunte.push_back("MAC_SIMULATO=" + *o.macSimulato);
  } else {
    senza.push_back("MAC_SIMULATO");
  }
  // The text before the first '='; an entry with no '=' is named by its whole text.
  auto nome = [](const std::string& voce) { return voce.substr(0, voce.find('=')); };
  std::vector<std::string> ambiente;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string voce = *e;
    bool togli = false;
    for (const std::string& s : senza) togli = togli || nome(voce) == s;
    // Removing an inherited entry that an addition redefines keeps each name to a single
    // definition.
    for (const std::string& a : aggiunte) togli = togli || nome(voce) == nome(a);
    if (!togli) ambiente.push_back(voce);
  }
  ambiente.insert(ambiente.end(), aggiunte.begin(), aggiunte.end());
  return ambiente;
}

// In the child after fork: only async-signal-safe calls.
[[noreturn]] void Esegui(int in, int out, int err, char* const* argv, char* const* envp) {
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::signal(SIGPIPE, SIG_DFL);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// True only when `p` has already ended, and in that case this call also reaps it.
bool Finito(pid_t p) {
  int stato;
  return ::waitpid(p, &stato, WNOHANG) == p;
}

// Resetting to -1 lets later calls on the same descriptor do nothing, and lets the readers tell a
// closed stream by its negative value.
void Chiudi(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Milliseconds left before the deadline, never negative, so poll returns at once once the deadline
// has passed.
int Resto(Orologio::time_point scadenza) {
  const auto resto = std::chrono::duration_cast<milliseconds>(scadenza - Orologio::now());
  return resto.count() < 0 ? 0 : static_cast<int>(resto.count());
}

}  // namespace

// Joins the program name to the build's program directory ZIMBRANO_BIN_DIR.
std::string Programma(std::string_view nome) {
  return std::string(ZIMBRANO_BIN_DIR) + "/" + std::string(nome);
}

std::unique_ptr<Figlio> Figlio::Avvia(std::string_view programma,
                                      const std::vector<std::string>& argomenti,
                                      std::optional<std::string> macSimulato) {
  OpzioniFiglio o;
  o.argomenti.push_back(Programma(programma));
  o.argomenti.insert(o.argomenti.end(), argomenti.begin(), argomenti.end());
  o.macSimulato = std::move(macSimulato);
  return Avvia(o);
}

std::unique_ptr<Figlio> Figlio::Avvia(const OpzioniFiglio& o) {
  if (o.argomenti.empty()) {
    std::fprintf(stderr, "Figlio::Avvia: no program\n");
    return nullptr;
  }
  // `canale` carries the program's pid from the intermediate parent back to the test; it is unused
  // otherwise.
  int in[2], out[2], err[2], canale[2];
  if (piattaforma::ApriTubo(in) != 0 || piattaforma::ApriTubo(out) != 0 ||
      piattaforma::ApriTubo(err) != 0 || piattaforma::ApriTubo(canale) != 0) {
    std::fprintf(stderr, "Figlio::Avvia: pipe: %s\n", std::strerror(errno));
    return nullptr;
  }
  int nulla = -1;
  if (o.scartaStdout) {
    nulla = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nulla < 0) {
      std::fprintf(stderr, "Figlio::Avvia: /dev/null: %s\n", std::strerror(errno));
      return nullptr;
    }
  }
  const std::vector<std::string> ambiente = Ambiente(o);
  std::vector<char*> argv, envp;
  for (const std::string& a : o.argomenti) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : ambiente) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // With scartaStdout the child writes to /dev/null and the stdout pipe gets no writer at all.
  const int uscitaFiglio = o.scartaStdout ? nulla : out[1];

  std::fflush(nullptr);  // the children must not repeat our buffered output
  const pid_t primo = ::fork();
  if (primo < 0) {
    std::fprintf(stderr, "Figlio::Avvia: fork: %s\n", std::strerror(errno));
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], canale[0], canale[1], nulla}) {
      if (fd >= 0) ::close(fd);
    }
    return nullptr;
  }
  // Code below runs in the first child; without an intermediate parent it becomes the program
  // itself.
  if (primo == 0) {
    if (o.conPadreIntermedio) {
      const pid_t programma = ::fork();
      // The grandchild becomes the program; the intermediate parent goes on to close its copies of
      // the pipes.
      if (programma == 0) Esegui(in[0], uscitaFiglio, err[1], argv.data(), envp.data());
      // Only the program holds the streams, so their ends are its own.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], canale[0], nulla}) {
        if (fd >= 0) ::close(fd);
      }
      (void)!::write(canale[1], &programma, sizeof programma);
      for (;;) ::pause();  // the parent the test will kill
    }
    Esegui(in[0], uscitaFiglio, err[1], argv.data(), envp.data());
  }
  std::unique_ptr<Figlio> f(new Figlio());
  // The parent closes the child's ends, so that end of output is seen once every child has closed
  // its own copies; closing canale[1] lets the read below see the end instead of hanging if the
  // intermediate dies before writing.
  for (int fd : {in[0], out[1], err[1], canale[1], nulla}) {
    if (fd >= 0) ::close(fd);
  }
  if (o.conPadreIntermedio) {
    f->intermedio_ = primo;
    if (::read(canale[0], &f->pid_, sizeof f->pid_) != sizeof f->pid_) {
      std::fprintf(stderr, "Figlio::Avvia: the intermediate parent did not say the pid\n");
      f->pid_ = -1;
    }
  } else {
    f->pid_ = primo;
  }
  ::close(canale[0]);
  f->stdin_ = in[1];
  f->stdout_ = out[0];
  f->stderr_ = err[0];
  // No stdout pipe is read in this mode, so it is marked as ended and every output wait returns at
  // once.
  if (o.scartaStdout) {
    Chiudi(f->stdout_);
    f->fineStdout_ = true;
  }
  // The test must not die of SIGPIPE when the child has closed its stdin.
  ::signal(SIGPIPE, SIG_IGN);
  return f;
}

// Closing stdin first lets a child that reads until the end of its input finish; the intermediate
// parent is killed before the program, and each killed process is waited for so none is left
// unreaped.
Figlio::~Figlio() {
  ChiudiStdin();
  for (const pid_t p : {intermedio_, pid_}) {
    if (p > 0 && !Finito(p)) {
      ::kill(p, SIGKILL);
      int stato;
      ::waitpid(p, &stato, 0);
    }
  }
  Chiudi(stdout_);
  Chiudi(stderr_);
}

// Loops over partial writes and retries after EINTR; with SIGPIPE ignored, a child that closed its
// stdin makes write fail here, giving false rather than ending the test.
bool Figlio::Scrivi(std::string_view testo) {
  while (!testo.empty()) {
    if (stdin_ < 0) return false;
    const ssize_t n = ::write(stdin_, testo.data(), testo.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    testo.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Figlio::ChiudiStdin() { Chiudi(stdin_); }

// Marking the end stops every output wait at once instead of polling a closed descriptor.
void Figlio::ChiudiStdout() {
  Chiudi(stdout_);
  fineStdout_ = true;
}

void Figlio::Segnale(int numero) {
  if (pid_ > 0) ::kill(pid_, numero);
}

// Once the intermediate parent is reaped the program is an orphan; clearing intermedio_ makes a
// later ECHILD in AttendiUscita a real failure.
bool Figlio::UccidiPadre() {
  if (intermedio_ <= 0) return false;
  ::kill(intermedio_, SIGKILL);
  int stato;
  ::waitpid(intermedio_, &stato, 0);
  intermedio_ = -1;
  return true;
}

// Reads at most one chunk from each ready pipe per call; a read of zero or an error, as after a
// hang-up, closes that pipe, and a closed one (-1) is ignored by poll. It returns false when poll
// fails, or when nothing was ready and the deadline has passed.
bool Figlio::Pompa(Orologio::time_point scadenza) {
  pollfd p[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  const int pronti = ::poll(p, 2, Resto(scadenza));
  if (pronti < 0 && errno != EINTR) return false;
  char pezzo[65536];
  if (p[1].revents != 0) {
    const ssize_t n = ::read(stderr_, pezzo, sizeof pezzo);
    if (n > 0) {
      errori_.append(pezzo, static_cast<std::size_t>(n));
    } else {
      Chiudi(stderr_);
    }
  }
  if (p[0].revents != 0) {
    const ssize_t n = ::read(stdout_, pezzo, sizeof pezzo);
    if (n > 0) {
      uscita_.append(pezzo, static_cast<std::size_t>(n));
    } else {
      Chiudi(stdout_);
      fineStdout_ = true;
    }
  }
  // An interrupted poll before the deadline still counts as progress, so the caller loops again.
  return pronti > 0 || Orologio::now() < scadenza;
}

// A complete line already buffered is returned before the deadline or end is checked, so lines
// read before the output ended are still served after it.
std::optional<std::string> Figlio::Riga(milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  for (;;) {
    const std::size_t a = uscita_.find('\n');
    if (a != std::string::npos) {
      std::string riga = uscita_.substr(0, a);
      uscita_.erase(0, a + 1);
      righe.push_back(riga);
      return riga;
    }
    if (fineStdout_ || Orologio::now() >= scadenza) return std::nullopt;
    if (!Pompa(scadenza)) return std::nullopt;
  }
}

// Parses without exceptions; a discarded value marks invalid JSON. The line is consumed and
// recorded in `righe` either way.
std::optional<nlohmann::json> Figlio::RigaJson(milliseconds entro) {
  const std::optional<std::string> riga = Riga(entro);
  if (!riga) return std::nullopt;
  nlohmann::json valore = nlohmann::json::parse(*riga, nullptr, /*allow_exceptions=*/false);
  if (valore.is_discarded()) {
    rigaNonJson = *riga;
    return std::nullopt;
  }
  return valore;
}

// Takes exactly `n` raw bytes, newlines included, and does not record them in `righe`.
bool Figlio::Leggi(void* dati, std::size_t n, milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  while (uscita_.size() < n) {
    if (fineStdout_ || Orologio::now() >= scadenza) return false;
    if (!Pompa(scadenza)) return false;
  }
  std::memcpy(dati, uscita_.data(), n);
  uscita_.erase(0, n);
  return true;
}

// Hands over everything buffered and leaves the buffer empty, so a second call after the end
// returns an empty text.
std::optional<std::string> Figlio::FinoAllaFine(milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  while (!fineStdout_) {
    if (Orologio::now() >= scadenza) return std::nullopt;
    if (!Pompa(scadenza)) return std::nullopt;
  }
  return std::exchange(uscita_, std::string());
}

bool Figlio::FineStdout(milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  while (!fineStdout_) {
    if (Orologio::now() >= scadenza) return false;
    if (!Pompa(scadenza)) return false;
  }
  return true;
}

// Drains standard error without blocking: a zero-timeout poll stops the loop as soon as nothing
// more is waiting.
const std::string& Figlio::Stderr() {
  while (stderr_ >= 0) {
    pollfd p{stderr_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    char pezzo[65536];
    const ssize_t n = ::read(stderr_, pezzo, sizeof pezzo);
    if (n <= 0) {
      Chiudi(stderr_);
      break;
    }
    errori_.append(pezzo, static_cast<std::size_t>(n));
  }
  return errori_;
}

// Succeeds as soon as the text appears anywhere in all standard error collected so far, not only
// in the newest part.
bool Figlio::AttendiStderr(std::string_view testo, milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  for (;;) {
    if (Stderr().find(testo) != std::string::npos) return true;
    if (stderr_ < 0 || Orologio::now() >= scadenza) return false;
    // Standard output is drained meanwhile, for the same reason.
    if (!Pompa(scadenza)) return Stderr().find(testo) != std::string::npos;
  }
}

// Decodes the wait status: exit 3 gives 3, and death by SIGTERM (15) gives 128 + 15 = 143.
// Clearing pid_ keeps later calls and the destructor from waiting for the same process again.
std::optional<int> Figlio::AttendiUscita(milliseconds entro) {
  const auto scadenza = Orologio::now() + entro;
  for (;;) {
    int stato = 0;
    const pid_t r = pid_ > 0 ? ::waitpid(pid_, &stato, WNOHANG) : -1;
    if (r == pid_ && r > 0) {
      pid_ = -1;
      (void)Stderr();
      return WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
    }
    // ECHILD while an intermediate parent still holds it: not ours yet.
    if (r < 0 && errno != EINTR && !(errno == ECHILD && intermedio_ > 0)) return std::nullopt;
    // Each pass polls the pipes for at most 5 ms, so the process is checked again roughly every 5
    // ms until the deadline.
    if (Orologio::now() >= scadenza) return std::nullopt;
    // Keep the pipes drained: a child blocked on a full pipe never ends.
    if (stdout_ >= 0 || stderr_ >= 0) {
      (void)Pompa(std::min(scadenza, Orologio::now() + milliseconds(5)));
    } else {
      ::usleep(5000);
    }
  }
}

// Closes stdin first so a child that reads its input ends. The output wait and the exit wait share
// one deadline, the second getting only what the first left.
Esito Esegui(const OpzioniFiglio& opzioni, milliseconds entro) {
  Esito esito;
  std::unique_ptr<Figlio> f = Figlio::Avvia(opzioni);
  if (!f) return esito;
  f->ChiudiStdin();
  const auto scadenza = Orologio::now() + entro;
  std::optional<std::string> out = f->FinoAllaFine(entro);
  esito.codice = f->AttendiUscita(std::chrono::duration_cast<milliseconds>(
      std::max(scadenza - Orologio::now(), Orologio::duration::zero())));
  // If the child ended but its output had not, one more second is allowed to collect the rest;
  // output never collected becomes "".
  if (!out && esito.codice) out = f->FinoAllaFine(1s);
  esito.out = out.value_or("");
  esito.err = f->Stderr();
  return esito;
}

Esito Esegui(std::string_view programma, const std::vector<std::string>& argomenti,
             std::optional<std::string> macSimulato, milliseconds entro) {
  OpzioniFiglio o;
  o.argomenti.push_back(Programma(programma));
  o.argomenti.insert(o.argomenti.end(), argomenti.begin(), argomenti.end());
  o.macSimulato = std::move(macSimulato);
  return Esegui(o, entro);
}

// Active only when the platform supports a subreaper and setting it succeeded; the destructor
// clears it only in that case.
AdozioneOrfani::AdozioneOrfani()
    : attiva_(piattaforma::SottomietitoreDisponibile() &&
              piattaforma::ImpostaSottomietitore(true)) {}

AdozioneOrfani::~AdozioneOrfani() {
  if (attiva_) (void)piattaforma::ImpostaSottomietitore(false);
}

}  // namespace comune::prove
