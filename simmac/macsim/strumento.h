// Verbs of the macsim tool, which drives the shared simulated Mac in a state
// folder. Each side of the Mac contributes its own verbs.
#ifndef SIMMAC_MACSIM_STRUMENTO_H_
#define SIMMAC_MACSIM_STRUMENTO_H_

#include <functional>
#include <string>
#include <vector>

#include "simmac/stato_condiviso.h"

namespace simmac {

struct Verbo {
  std::string nome;
  std::string uso;  // one line: arguments and what the verb does
  // Returns the exit code; writes results to stdout and errors to stderr.
  std::function<int(StatoCondiviso& stato, const std::vector<std::string>& args)> esegui;
};

std::vector<Verbo> VerbiAudio();
std::vector<Verbo> VerbiAx();
std::vector<Verbo> VerbiRegoleMuto();

}  // namespace simmac

#endif  // SIMMAC_MACSIM_STRUMENTO_H_
