/*
 * Formats log lines and sends each as one whole line to a replaceable destination, or to stderr
 * when none is set. LogInfo and LogError add their prefix and go through Scrivi, which formats and
 * flattens line breaks; ScriviBlocco passes text through untouched. CheckStatus turns a failed
 * OSStatus into an error line, adding its four-character form when all four bytes are printable.
 */
#include "base/diagnostica.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace captorio {
namespace {

class DiagnosticaStderr final : public Diagnostica {
 public:
  void ScriviRiga(std::string_view riga) override {
    std::fwrite(riga.data(), 1, riga.size(), stderr);
    std::fflush(stderr);
  }
};

DiagnosticaStderr& Stderr() {
  static DiagnosticaStderr* stderrSink = new DiagnosticaStderr;  // never destroyed: logs may
  return *stderrSink;                                            // come during exit
}

// Null means stderr; may be swapped at any time from any thread.
std::atomic<Diagnostica*> gDestinazione{nullptr};

void Scrivi(const char* prefisso, const char* formato, va_list args) {
  std::string riga = prefisso;
  char breve[512];
  // Copy needed because the first vsnprintf consumes the list, and args must stay usable for the
  // long case.
  va_list copia;
  va_copy(copia, args);
  const int n = std::vsnprintf(breve, sizeof breve, formato, copia);
  va_end(copia);
  // n is the full length without the terminator: up to 511 characters fit the stack buffer, while
  // 600 gets a 601-byte string and a second pass. n ≤ 0 leaves only the prefix.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof breve) {
    riga.append(breve, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::string lungo(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(lungo.data(), lungo.size(), formato, args);
    lungo.resize(static_cast<std::size_t>(n));
    riga += lungo;
  }
  // A path or a system text could carry a line break; the reader counts lines.
  for (std::size_t i = std::char_traits<char>::length(prefisso); i < riga.size(); ++i) {
    if (riga[i] == '\n' || riga[i] == '\r') riga[i] = ' ';
  }
  riga += '\n';
  Diagnostica* destinazione = gDestinazione.load(std::memory_order_acquire);
  (destinazione != nullptr ? *destinazione : Stderr()).ScriviRiga(riga);
}

}  // namespace

// Returns the previous destination so a caller can put it back.
Diagnostica* ImpostaDiagnostica(Diagnostica* destinazione) {
  return gDestinazione.exchange(destinazione, std::memory_order_acq_rel);
}

// No prefix, no added newline and no line-break replacement: the text must already be in the form
// the reader expects.
void ScriviBlocco(std::string_view testo) {
  Diagnostica* destinazione = gDestinazione.load(std::memory_order_acquire);
  (destinazione != nullptr ? *destinazione : Stderr()).ScriviRiga(testo);
}

void LogInfo(const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  Scrivi("[captorio] ", formato, args);
  va_end(args);
}

void LogError(const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  Scrivi("[captorio][ERRORE] ", formato, args);
  va_end(args);
}

std::string QuattroCaratteri(piattaforma::OSStatus status) {
  const auto valore = static_cast<std::uint32_t>(status);
  std::string testo;
  // Bytes are taken from the most significant down, e.g. 0x41424344 gives "ABCD"; any byte outside
  // printable ASCII, as in every negative status, gives an empty string.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>((valore >> shift) & 0xFF);
    if (byte < 0x20 || byte > 0x7E) return "";
    testo += static_cast<char>(byte);
  }
  return testo;
}

bool CheckStatus(piattaforma::OSStatus status, std::string_view operazione) {
  if (status == piattaforma::kNoError) return true;
  const std::string nome(operazione);
  const std::string caratteri = QuattroCaratteri(status);
  if (!caratteri.empty()) {
    LogError("%s fallita: OSStatus=%d ('%s')", nome.c_str(), static_cast<int>(status),
             caratteri.c_str());
  } else {
    LogError("%s fallita: OSStatus=%d", nome.c_str(), static_cast<int>(status));
  }
  return false;
}

}  // namespace captorio
