// Reading command lines from a file descriptor (standard input) on a thread
// of its own, so that a blocking read never holds up the serial queue.
//
// Lines end at "\n" (a "\r" before it is dropped too); the last line may end
// at the end of input. A line longer than the limit keeps only its first
// bytes and is marked truncated; the rest of it is read and dropped, so
// memory stays bounded whatever arrives. Bytes are passed through as they
// are (no UTF-8 check).
#ifndef ZITTOFONO_PROCESSO_LETTORE_RIGHE_H_
#define ZITTOFONO_PROCESSO_LETTORE_RIGHE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zittofono {

struct RigaLetta {
  std::string testo;       // without the terminator
  bool troncata = false;   // the line was longer than the limit
  bool operator==(const RigaLetta&) const = default;
};

// The longest line kept whole: far above any command word.
inline constexpr std::size_t kRigaMassima = 64 * 1024;

// Splits a byte stream into lines (single-threaded, no I/O).
class SpezzaRighe {
 public:
  explicit SpezzaRighe(std::size_t massimo = kRigaMassima) : massimo_(massimo) {}
  // Appends the complete lines found in `dati` to `righe`.
  void Aggiungi(std::string_view dati, std::vector<RigaLetta>& righe);
  // At the end of input: the unterminated last line, if any.
  std::optional<RigaLetta> Fine();

 private:
  void Chiudi(std::vector<RigaLetta>& righe);

  std::size_t massimo_;
  std::string corrente_;
  bool troncata_ = false;
  bool iniziata_ = false;  // some byte of the current line has arrived
};

// Reads `fd` on its own thread until end of input or a read error, handing
// every line to `consegna` (on the reader thread) and then one std::nullopt.
class LettoreRighe {
 public:
  using Consegna = std::function<void(std::optional<RigaLetta>)>;

  LettoreRighe(int fd, Consegna consegna, std::size_t massimo = kRigaMassima);
  // Waits for the thread: the input must reach its end first.
  ~LettoreRighe();
  LettoreRighe(const LettoreRighe&) = delete;
  LettoreRighe& operator=(const LettoreRighe&) = delete;

  // False when the reading thread could not be started.
  [[nodiscard]] bool Avvia();

 private:
  void leggi();

  int fd_;
  Consegna consegna_;
  std::size_t massimo_;
  std::thread thread_;
};

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_LETTORE_RIGHE_H_
