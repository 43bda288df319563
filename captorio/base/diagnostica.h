// Diagnostics of captorio: every line goes to standard error behind
// "[captorio] " (information) or "[captorio][ERRORE] " (errors), one line per
// call, written with one write of the whole line and flushed at once.
// Messages are printf formats; a string object is passed as %s.
//
// Every platform call that returns an OSStatus goes through CheckStatus, so
// each failure leaves exactly one line naming the call and the status.
//
// Thread safety: any thread may log (never the real-time callback).
#ifndef CAPTORIO_BASE_DIAGNOSTICA_H_
#define CAPTORIO_BASE_DIAGNOSTICA_H_

#include <string>
#include <string_view>

#include "piattaforma/audio.h"

namespace captorio {

// Where finished lines go (each ends with '\n'). The default writes to
// standard error.
class Diagnostica {
 public:
  Diagnostica() = default;
  Diagnostica(const Diagnostica&) = delete;
  Diagnostica& operator=(const Diagnostica&) = delete;
  virtual ~Diagnostica() = default;
  virtual void ScriviRiga(std::string_view riga) = 0;
};

// Installs `destinazione` (nullptr: standard error) and returns the previous
// one. The caller keeps `destinazione` alive while installed.
Diagnostica* ImpostaDiagnostica(Diagnostica* destinazione);

void LogInfo(const char* formato, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* formato, ...) __attribute__((format(printf, 1, 2)));

// Writes a block of whole lines as it is (the usage text).
void ScriviBlocco(std::string_view testo);

// True when status is 0. Otherwise logs "<operazione> fallita: OSStatus=<n>"
// followed by " ('abcd')" when all four bytes of the status are printable
// ASCII (most significant first), and returns false.
[[nodiscard]] bool CheckStatus(piattaforma::OSStatus status, std::string_view operazione);

// The status as four characters, most significant byte first, or "" when a
// byte is not printable (0x20-0x7E).
std::string QuattroCaratteri(piattaforma::OSStatus status);

}  // namespace captorio

#endif  // CAPTORIO_BASE_DIAGNOSTICA_H_
