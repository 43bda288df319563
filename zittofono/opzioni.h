// The command line of zittofono: which mode runs and with which values.
//
// Options are searched anywhere after the program path; order does not
// matter and comparison is exact. A valued option takes the argument that
// follows its first occurrence. Modes, by precedence: "--autotest", then
// "--elenco", then "--ripristina", else the normal guard. "--forza" and
// "--esterni" mean something only in restore mode.
#ifndef ZITTOFONO_OPZIONI_H_
#define ZITTOFONO_OPZIONI_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zittofono {

enum class Modo { kAutotest, kElenco, kRipristino, kNormale };

struct Opzioni {
  Modo modo = Modo::kNormale;
  std::optional<std::string> halFinto;  // the fake Mac file; absent: the platform
  std::optional<std::string> diario;    // the journal folder; absent: the default
  bool forza = false;    // restore: adopt the journals of live instances too
  bool esterni = false;  // restore: unmute the mutes of others as well
};

// Whether `opzione` occurs among the arguments (the program path excluded).
bool presente(const std::vector<std::string>& argomenti, std::string_view opzione);

// The argument after the first occurrence of `opzione`; absent when the
// option is missing or is the last argument.
std::optional<std::string> valore(const std::vector<std::string>& argomenti,
                                  std::string_view opzione);

Opzioni leggiOpzioni(const std::vector<std::string>& argomenti);

// The default journal folder under `casa` (the user's home directory): a
// plain concatenation.
std::string cartellaDiariPredefinita(const std::string& casa);

// The user's home directory as the system knows it.
std::string cartellaCasa();

}  // namespace zittofono

#endif  // ZITTOFONO_OPZIONI_H_
