/*
 * Turns the argument vector into an Opzioni by exact searches that ignore position. It also
 * supplies the home directory, and the journal folder under it that the program falls back on when
 * no folder is given.
 */
#include "processo/opzioni.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace zittofono {

bool Presente(const std::vector<std::string>& argomenti, std::string_view opzione) {
  for (std::size_t i = 0; i < argomenti.size(); ++i) {
    if (argomenti[i] == opzione) return true;
  }
  return false;
}

// Returns at the first match, so later occurrences of the same option are never read.
std::optional<std::string> valore(const std::vector<std::string>& argomenti,
                                  std::string_view opzione) {
  for (std::size_t i = 0; i < argomenti.size(); ++i) {
    if (argomenti[i] != opzione) continue;
    if (i + 1 < argomenti.size()) return argomenti[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

// The mode chain tests the flags in precedence order, while the valued options and the two flags
// are read whatever the mode.
Opzioni LeggiOpzioni(const std::vector<std::string>& argomenti) {
  Opzioni o;
  if (Presente(argomenti, "--autotest")) {
    o.modo = Modo::kAutotest;
  } else if (Presente(argomenti, "--elenco")) {
    o.modo = Modo::kElenco;
  } else if (Presente(argomenti, "--ripristina")) {
    o.modo = Modo::kRipristino;
  }
  o.halFinto = valore(argomenti, "--hal-finto");
  o.diario = valore(argomenti, "--diario");
  o.forza = Presente(argomenti, "--forza");
  o.esterni = Presente(argomenti, "--esterni");
  return o;
}

std::string CartellaDiariPredefinita(const std::string& casa) {
  return casa + "/Library/Application Support/Zimbrano devur/zittofono";
}

std::string CartellaCasa() {
  // The home directory is the account's: the passwd entry, with $HOME as the
  // login's own view of it taking precedence when set.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // Reached only when HOME is unset or empty. With no passwd entry either, the result is empty,
  // and the default journal folder then starts at the filesystem root.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "";
}

}  // namespace zittofono
