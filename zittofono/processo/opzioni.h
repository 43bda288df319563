// The command line of zittofono: which mode runs and with which values.
//
// `argomenti` never holds the program path (see comune::Argomenti). Options
// are searched anywhere in them; order does not matter and comparison is
// exact. A valued option takes the argument that
// follows its first occurrence. Modes, by precedence: "--autotest", then
// "--elenco", then "--ripristina", else the normal guard. "--forza" and
// "--esterni" mean something only in restore mode.
#ifndef ZITTOFONO_PROCESSO_OPZIONI_H_
#define ZITTOFONO_PROCESSO_OPZIONI_H_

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

// Whether `opzione` occurs among the arguments.
bool Presente(const std::vector<std::string>& argomenti, std::string_view opzione);

// The argument after the first occurrence of `opzione`; absent when the
// option is missing or is the last argument.
std::optional<std::string> valore(const std::vector<std::string>& argomenti,
                                  std::string_view opzione);

Opzioni LeggiOpzioni(const std::vector<std::string>& argomenti);

// The default journal folder under `casa` (the user's home directory): a
// plain concatenation.
std::string CartellaDiariPredefinita(const std::string& casa);

// The user's home directory as the system knows it.
std::string CartellaCasa();

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_OPZIONI_H_
