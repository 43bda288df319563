// Protocollo: the command words, the status lines and the exit sequence of
// the normal mode, apart from the event loop that drives them.
//
// Lines are printed by emetti: the engine's status object plus "evento" (a
// word or null) and "dettagli". A line without event is printed only when
// the status changed, or at the latest on the fourth tick since the last
// line; a line with an event is always printed. Every way out goes through
// esci, which first undoes this process's mutes.
//
// REQUIRES: every call on the one serial queue that also runs the engine.
#ifndef ZITTOFONO_PROCESSO_PROTOCOLLO_H_
#define ZITTOFONO_PROCESSO_PROTOCOLLO_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "motore/muto.h"
#include "piattaforma/processi.h"

namespace zittofono {

// Exit reasons.
inline constexpr const char* kMotivoStdinChiuso = "stdin chiuso: l'app è uscita";
inline constexpr const char* kMotivoPadreMorto = "l'app è morta (evento sul processo padre)";
inline constexpr const char* kMotivoPadreLaunchd = "l'app è morta (padre diventato launchd)";
std::string MotivoSegnale(int numero);

// What the protocol needs of its process.
struct Uscite {
  std::function<void(const std::string& riga)> stampa;  // one line on stdout
  std::function<void(const std::string& riga)> avvisa;  // one line on stderr
  // Ends the process with `codice`. In the program it never returns; when it
  // does (tests), the caller just returns.
  std::function<void(int codice)> termina;
};

class Protocollo {
 public:
  // `padre` is the parent read at start; `processi` answers who it is now.
  Protocollo(Muto& muto, Uscite uscite, piattaforma::Processi& processi, std::int32_t padre);
  Protocollo(const Protocollo&) = delete;
  Protocollo& operator=(const Protocollo&) = delete;

  // Start-up: adopts stale journals, runs one round, prints "avvio".
  void Avvia();
  // One line from standard input, terminator already stripped. A truncated
  // line (longer than any word) is an unknown word whatever it starts with.
  void Comando(const std::string& riga, bool troncata = false);
  // The 250 ms timer.
  void tic();
  // The exit sequence; a second call ends at once without a line.
  void esci(const std::string& motivo);
  // Prints a status line (see above).
  void emetti(const std::optional<std::string>& evento, const std::string& dettagli = "");

  bool uscendo() const { return uscendo_; }
  int adottateAllAvvio() const { return adottateAllAvvio_; }

 private:
  void muta();
  void riattiva();
  void RiattivaTutto();

  Muto& muto_;
  piattaforma::Processi& processi_;
  Uscite uscite_;
  const std::int32_t padre_;
  std::int64_t tic_ = 0;
  std::int64_t giriDaBattito_ = 0;
  std::string ultimaRiga_;
  bool uscendo_ = false;
  int adottateAllAvvio_ = 0;
};

// The line trimmed of leading and trailing white space and line breaks
// (Unicode ones included).
std::string Rifila(const std::string& riga);

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_PROTOCOLLO_H_
