// Helpers of the end-to-end tests: the built zittofono run as the host app
// runs it (pipes on its three standard streams), read line by line with
// deadlines, never with fixed sleeps; and the fake Mac file, rewritten
// atomically as an outside driver must.
#ifndef ZITTOFONO_E2E_AIUTI_H_
#define ZITTOFONO_E2E_AIUTI_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "finto_hal.h"
#include "tubo.h"

extern char** environ;

namespace zittofono::e2e {

using Orologio = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous for sanitizer builds on a busy machine; only a failing test waits
// this long.
inline constexpr milliseconds kEntro{5000};

inline std::string binario(const char* nome) { return std::string(ZIMBRANO_BIN_DIR) + "/" + nome; }

// A running program with its standard streams on pipes.
class Figlio {
 public:
  struct Opzioni {
    std::vector<std::string> argomenti;   // argomenti[0]: the executable
    std::vector<std::string> ambiente;    // "NAME=value" added to (or replacing) ours
    std::vector<std::string> senza;       // names removed from the environment
    // Runs the program under an intermediate parent (a fork of the test)
    // that the test can kill; the program's pid is still known.
    bool conPadreIntermedio = false;
  };

  explicit Figlio(const Opzioni& o) {
    int in[2], out[2], err[2], canale[2];
    if (piattaforma::ApriTubo(in) != 0 || piattaforma::ApriTubo(out) != 0 ||
        piattaforma::ApriTubo(err) != 0 || piattaforma::ApriTubo(canale) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    std::vector<std::string> env = costruisciAmbiente(o);
    std::vector<char*> argv, envp;
    for (const std::string& a : o.argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    std::fflush(nullptr);  // the children must not repeat buffered output
    const pid_t primo = ::fork();
    if (primo < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return;
    }
    if (primo == 0) {
      if (o.conPadreIntermedio) {
        const pid_t programma = ::fork();
        if (programma == 0) esegui(in[0], out[1], err[1], argv, envp);
        // Only the program holds the streams, so their ends are its own.
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1], canale[0]}) {
          ::close(fd);
        }
        (void)!::write(canale[1], &programma, sizeof programma);
        for (;;) ::pause();  // the parent the test will kill
      }
      esegui(in[0], out[1], err[1], argv, envp);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(canale[1]);
    if (o.conPadreIntermedio) {
      intermedio_ = primo;
      if (::read(canale[0], &pid_, sizeof pid_) != sizeof pid_) ADD_FAILURE() << "no pid";
    } else {
      pid_ = primo;
    }
    ::close(canale[0]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
  }

  ~Figlio() {
    chiudiStdin();
    for (const pid_t p : {intermedio_, pid_}) {
      if (p > 0 && !finito(p)) {
        ::kill(p, SIGKILL);
        int stato;
        ::waitpid(p, &stato, 0);
      }
    }
    if (stdout_ >= 0) ::close(stdout_);
    if (stderr_ >= 0) ::close(stderr_);
  }
  Figlio(const Figlio&) = delete;
  Figlio& operator=(const Figlio&) = delete;

  pid_t pid() const { return pid_; }
  pid_t intermedio() const { return intermedio_; }

  void scrivi(const std::string& testo) {
    const char* p = testo.data();
    std::size_t resto = testo.size();
    while (resto > 0) {
      const ssize_t n = ::write(stdin_, p, resto);
      if (n <= 0) {
        ADD_FAILURE() << "write to the program's stdin: " << std::strerror(errno);
        return;
      }
      p += n;
      resto -= static_cast<std::size_t>(n);
    }
  }
  void chiudiStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void chiudiStdout() {
    if (stdout_ >= 0) ::close(stdout_);
    stdout_ = -1;
  }
  void segnale(int numero) { ::kill(pid_, numero); }

  // The next line on standard output; absent at the deadline or at its end.
  std::optional<std::string> rigaGrezza(milliseconds entro = kEntro) {
    const auto scadenza = Orologio::now() + entro;
    for (;;) {
      const std::size_t a = buffer_.find('\n');
      if (a != std::string::npos) {
        std::string riga = buffer_.substr(0, a);
        buffer_.erase(0, a + 1);
        righe.push_back(riga);
        return riga;
      }
      if (chiuso_ || stdout_ < 0) return std::nullopt;
      const auto resto = std::chrono::duration_cast<milliseconds>(scadenza - Orologio::now());
      if (resto.count() <= 0) return std::nullopt;
      // Standard error is drained meanwhile: a program blocked on a full
      // stderr pipe would never write the awaited line.
      pollfd p[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
      if (::poll(p, 2, static_cast<int>(resto.count())) <= 0) continue;
      stderrFinora();
      if (p[0].revents == 0) continue;
      char pezzo[4096];
      const ssize_t n = ::read(stdout_, pezzo, sizeof pezzo);
      if (n <= 0) {
        chiuso_ = true;
      } else {
        buffer_.append(pezzo, static_cast<std::size_t>(n));
      }
    }
  }

  // The next line, which must be one JSON object.
  std::optional<nlohmann::json> riga(milliseconds entro = kEntro) {
    const std::optional<std::string> r = rigaGrezza(entro);
    if (!r) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(*r, nullptr, false);
    EXPECT_TRUE(j.is_object()) << "not a JSON object: " << *r;
    return j;
  }

  // Reads lines until one satisfies `cerca`; absent at the deadline.
  std::optional<nlohmann::json> attendi(const std::function<bool(const nlohmann::json&)>& cerca,
                                        milliseconds entro = kEntro) {
    const auto scadenza = Orologio::now() + entro;
    for (;;) {
      const auto resto = std::chrono::duration_cast<milliseconds>(scadenza - Orologio::now());
      if (resto.count() <= 0) return std::nullopt;
      std::optional<nlohmann::json> j = riga(resto);
      if (!j) return std::nullopt;
      if (cerca(*j)) return j;
    }
  }
  std::optional<nlohmann::json> attendiEvento(const std::string& evento,
                                              milliseconds entro = kEntro) {
    return attendi([&](const nlohmann::json& j) { return j.value("evento", nlohmann::json()) == evento; },
                   entro);
  }

  // True once standard output reached its end (the program closed it, or
  // ended) before the deadline.
  bool fineStdout(milliseconds entro = kEntro) {
    while (rigaGrezza(entro)) {
    }
    return chiuso_;
  }

  // The exit code (128 + n for a signal n); absent at the deadline.
  std::optional<int> attendiUscita(milliseconds entro = kEntro) {
    const auto scadenza = Orologio::now() + entro;
    for (;;) {
      int stato = 0;
      const pid_t r = ::waitpid(pid_, &stato, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
      }
      if (r < 0 || Orologio::now() >= scadenza) return std::nullopt;
      pollfd nessuno{-1, 0, 0};
      ::poll(&nessuno, 0, 5);
    }
  }

  // Everything written on standard error so far.
  const std::string& stderrFinora() {
    char pezzo[4096];
    for (;;) {
      const ssize_t n = ::read(stderr_, pezzo, sizeof pezzo);
      if (n <= 0) break;
      errori_.append(pezzo, static_cast<std::size_t>(n));
    }
    return errori_;
  }
  // Waits until standard error holds `testo`.
  bool attendiStderr(const std::string& testo, milliseconds entro = kEntro) {
    const auto scadenza = Orologio::now() + entro;
    while (stderrFinora().find(testo) == std::string::npos) {
      if (Orologio::now() >= scadenza) return false;
      pollfd p{stderr_, POLLIN, 0};
      ::poll(&p, 1, 20);
    }
    return true;
  }

  std::vector<std::string> righe;  // every stdout line read so far

 private:
  static std::vector<std::string> costruisciAmbiente(const Opzioni& o) {
    std::vector<std::string> env;
    auto nome = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string voce = *e;
      bool togli = false;
      for (const std::string& s : o.senza) togli = togli || nome(voce) == s;
      for (const std::string& a : o.ambiente) togli = togli || nome(voce) == nome(a);
      if (!togli) env.push_back(voce);
    }
    env.insert(env.end(), o.ambiente.begin(), o.ambiente.end());
    return env;
  }

  [[noreturn]] static void esegui(int in, int out, int err, std::vector<char*>& argv,
                                  std::vector<char*>& envp) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  bool finito(pid_t p) {
    int stato;
    return ::waitpid(p, &stato, WNOHANG) == p;
  }

  pid_t pid_ = -1;
  pid_t intermedio_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::string buffer_, errori_;
  bool chiuso_ = false;
};

// The fake Mac file, replaced atomically.
inline void scriviMac(const std::filesystem::path& file, const std::vector<FintoHal::D>& lista) {
  const std::filesystem::path tmp = file.string() + ".tmp";
  std::ofstream(tmp, std::ios::binary | std::ios::trunc) << codificaMacFinto(lista);
  std::filesystem::rename(tmp, file);
}

inline std::vector<FintoHal::D> leggiMac(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream testo;
  testo << in.rdbuf();
  return decodificaMacFinto(testo.str()).lista.value_or(std::vector<FintoHal::D>{});
}

// The real mute state of a fake device in the file (absent when missing).
inline std::optional<bool> mutoNelFile(const std::filesystem::path& file, const std::string& uid) {
  for (const FintoHal::D& d : leggiMac(file)) {
    if (d.uid == uid) return d.muto;
  }
  return std::nullopt;
}

inline void cambiaMac(const std::filesystem::path& file, const std::string& uid,
                      const std::function<void(FintoHal::D&)>& modifica) {
  std::vector<FintoHal::D> lista = leggiMac(file);
  for (FintoHal::D& d : lista) {
    if (d.uid == uid) modifica(d);
  }
  scriviMac(file, lista);
}

// The journal files in a folder, sorted.
inline std::vector<std::string> diariIn(const std::filesystem::path& cartella) {
  std::vector<std::string> nomi;
  std::error_code e;
  for (std::filesystem::directory_iterator it(cartella, e), fine; !e && it != fine;
       it.increment(e)) {
    const std::string n = it->path().filename().string();
    if (n.starts_with("diario-")) nomi.push_back(n);
  }
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace zittofono::e2e

#endif  // ZITTOFONO_E2E_AIUTI_H_
