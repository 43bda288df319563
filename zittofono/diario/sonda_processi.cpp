#include "diario/sonda_processi.h"

#include <string_view>

namespace zittofono {
namespace {

bool FinisceCon(std::string_view testo, std::string_view coda) {
  return testo.size() >= coda.size() &&
         testo.substr(testo.size() - coda.size()) == coda;
}

class SondaDiSistema final : public SondaProcessi {
 public:
  Esistenza SegnaleNullo(std::int32_t pid) override { return piattaforma::SegnaleNullo(pid); }
  [[nodiscard]] std::optional<std::string> PercorsoEseguibile(std::int32_t pid) override {
    return piattaforma::PercorsoEseguibile(pid);
  }
};

}  // namespace

SondaProcessi& SondaReale() {
  static SondaDiSistema sonda;
  return sonda;
}

bool helperVivo(std::int32_t pid, SondaProcessi& sonda) {
  if (pid < 1) return false;
  if (sonda.SegnaleNullo(pid) == SondaProcessi::Esistenza::kAssente) return false;
  const std::optional<std::string> percorso = sonda.PercorsoEseguibile(pid);
  if (!percorso) return false;
  std::string_view p = *percorso;
  // An instance whose executable was replaced (an update, a rebuild) while it
  // runs is still alive; the kernel marks its path with this suffix.
  constexpr std::string_view kSostituito = " (deleted)";
  if (FinisceCon(p, kSostituito)) p.remove_suffix(kSostituito.size());
  return FinisceCon(p, std::string("/") + kNomeEseguibile);
}

bool helperVivo(std::int32_t pid) { return helperVivo(pid, SondaReale()); }

}  // namespace zittofono
