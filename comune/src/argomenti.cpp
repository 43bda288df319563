/*
 * Copies the arguments after argv[0] into strings and skips null entries, so an argc of 0 or 1
 * gives an empty vector.
 */
#include "comune/argomenti.h"

namespace comune {

std::vector<std::string> Argomenti(int argc, const char* const* argv) {
  std::vector<std::string> argomenti;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr) argomenti.emplace_back(argv[i]);
  }
  return argomenti;
}

}  // namespace comune
