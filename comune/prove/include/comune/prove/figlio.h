// Test support: a built program running as a child, its standard streams on
// pipes. Every wait has a deadline (never a fixed sleep); standard error is
// drained while standard output is awaited, so a chatty child cannot block.
// A child still running when its Figlio goes away is killed and reaped.
//
// With `conPadreIntermedio` the program runs under an intermediate parent (a
// fork of the test) that the test kills with UccidiPadre(): together with
// AdozioneOrfani the test then sees the orphan and can reap it.
#ifndef COMUNE_PROVE_FIGLIO_H_
#define COMUNE_PROVE_FIGLIO_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace comune::prove {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

inline constexpr milliseconds kEntro{10000};

// The path of a program of this build ("zittofono", "macsim", ...).
[[nodiscard]] std::string Programma(std::string_view nome);

struct OpzioniFiglio {
  std::vector<std::string> argomenti;  // argomenti[0]: the executable's path
  // MAC_SIMULATO: set to this folder, or removed from the environment.
  std::optional<std::string> macSimulato;
  std::vector<std::string> ambiente;  // "NAME=value", added or replacing ours
  std::vector<std::string> senza;     // names removed from the environment
  bool scartaStdout = false;          // standard output goes to /dev/null
  bool conPadreIntermedio = false;
};

class Figlio {
 public:
  // Null when it cannot start; the reason goes to standard error.
  [[nodiscard]] static std::unique_ptr<Figlio> Avvia(const OpzioniFiglio& opzioni);
  // Shorthand: a program of this build with its arguments on a simulated Mac.
  [[nodiscard]] static std::unique_ptr<Figlio> Avvia(
      std::string_view programma, const std::vector<std::string>& argomenti,
      std::optional<std::string> macSimulato = std::nullopt);
  ~Figlio();
  Figlio(const Figlio&) = delete;
  Figlio& operator=(const Figlio&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] pid_t Intermedio() const { return intermedio_; }

  // Writes all of `testo` to the child's standard input; false when it cannot.
  [[nodiscard]] bool Scrivi(std::string_view testo);
  void ChiudiStdin();
  void ChiudiStdout();
  void Segnale(int numero);
  // Kills the intermediate parent and reaps it; false without one.
  [[nodiscard]] bool UccidiPadre();

  // The next line of standard output without its '\n'; absent at the
  // deadline or at the end of the output.
  [[nodiscard]] std::optional<std::string> Riga(milliseconds entro = kEntro);
  // The next line as JSON; absent at the deadline, at the end, or when the
  // line is not JSON (then `RigaNonJson` holds it).
  [[nodiscard]] std::optional<nlohmann::json> RigaJson(milliseconds entro = kEntro);
  // Exactly `n` bytes of standard output; false at the deadline or the end.
  [[nodiscard]] bool Leggi(void* dati, std::size_t n, milliseconds entro = kEntro);
  // Everything left on standard output until its end; absent at the deadline.
  [[nodiscard]] std::optional<std::string> FinoAllaFine(milliseconds entro = kEntro);
  // True once standard output reached its end before the deadline.
  [[nodiscard]] bool FineStdout(milliseconds entro = kEntro);

  // Everything on standard error so far.
  [[nodiscard]] const std::string& Stderr();
  [[nodiscard]] bool AttendiStderr(std::string_view testo, milliseconds entro = kEntro);

  // The exit code, 128 + n after signal n; absent at the deadline (the child
  // keeps running). The program of an intermediate parent can be awaited
  // once the test has adopted it.
  [[nodiscard]] std::optional<int> AttendiUscita(milliseconds entro = kEntro);

  std::vector<std::string> righe;        // every stdout line read so far
  std::string rigaNonJson;               // the last line RigaJson could not read

 private:
  Figlio() = default;
  // Reads what is there into the buffers, waiting up to the deadline for
  // something; false at the deadline.
  bool Pompa(std::chrono::steady_clock::time_point scadenza);

  pid_t pid_ = -1;
  pid_t intermedio_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  bool fineStdout_ = false;
  std::string uscita_, errori_;
};

// A program run to its end.
struct Esito {
  std::optional<int> codice;  // absent: still running at the deadline (then killed)
  std::string out, err;
};
[[nodiscard]] Esito Esegui(const OpzioniFiglio& opzioni, milliseconds entro = kEntro);
[[nodiscard]] Esito Esegui(std::string_view programma, const std::vector<std::string>& argomenti,
                           std::optional<std::string> macSimulato = std::nullopt,
                           milliseconds entro = kEntro);

// While alive, this test process adopts its orphaned descendants, so a
// program whose parent the test killed is re-parented to the test (not to
// init) and can still be reaped. Linux only: elsewhere Attiva() is false and
// the test should skip.
class AdozioneOrfani {
 public:
  AdozioneOrfani();
  ~AdozioneOrfani();
  AdozioneOrfani(const AdozioneOrfani&) = delete;
  AdozioneOrfani& operator=(const AdozioneOrfani&) = delete;
  [[nodiscard]] bool Attiva() const { return attiva_; }

 private:
  bool attiva_ = false;
};

}  // namespace comune::prove

#endif  // COMUNE_PROVE_FIGLIO_H_
