/*
 * Maps the argument list to a run mode by exact, whole-argument matches.
 */
#include "processo/opzioni.h"

#include <algorithm>

namespace vedettino {

Modo ModoDa(const std::vector<std::string>& argomenti) {
  auto ha = [&](const char* a) {
    return std::find(argomenti.begin(), argomenti.end(), a) != argomenti.end();
  };
  // Tested first, so both options together give the self-test.
  if (ha("--autotest")) return Modo::kAutotest;
  if (ha("--una-volta")) return Modo::kUnaVolta;
  return Modo::kSorveglia;
}

}  // namespace vedettino
