// The process questions answered from a table, so that tests decide which
// processes exist, what they run and who the parent is. Unknown pids are
// gone.
//
// Thread safety: `elenco`, `erroreAttesa` and `rispostaPadre` are set before
// the code under test runs; `padre` may change from any thread while it runs.
#ifndef PIATTAFORMA_PROVE_PROCESSI_FINTI_H_
#define PIATTAFORMA_PROVE_PROCESSI_FINTI_H_

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "piattaforma/processi.h"

namespace piattaforma {

class ProcessiFinti final : public Processi {
 public:
  struct Processo {
    Esistenza esistenza = Esistenza::kEsiste;
    std::optional<std::string> percorso;
  };

  Esistenza SegnaleNullo(std::int32_t pid) override {
    const auto it = elenco.find(pid);
    return it == elenco.end() ? Esistenza::kAssente : it->second.esistenza;
  }
  std::optional<std::string> PercorsoEseguibile(std::int32_t pid) override {
    const auto it = elenco.find(pid);
    return it == elenco.end() ? std::nullopt : it->second.percorso;
  }
  std::int32_t IdPadre() override { return rispostaPadre ? rispostaPadre() : padre.load(); }
  // No watch: the process is gone (ESRCH) or, by default, watching is not
  // available (ENOSYS).
  int ApriAttesaFineProcesso(std::int32_t) override {
    errno = erroreAttesa;
    return -1;
  }
  bool NominaFiloCorrente(const char*) override { return true; }

  std::map<std::int32_t, Processo> elenco;
  std::atomic<std::int32_t> padre{4242};
  // When set, answers each IdPadre in place of `padre` (a parent that
  // changes at a chosen reading).
  std::function<std::int32_t()> rispostaPadre;
  int erroreAttesa = ENOSYS;
};

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_PROCESSI_FINTI_H_
