#include "diario/helper_vivo.h"

#include <optional>
#include <string>
#include <string_view>

namespace zittofono {
namespace {

bool FinisceCon(std::string_view testo, std::string_view coda) {
  return testo.size() >= coda.size() &&
         testo.substr(testo.size() - coda.size()) == coda;
}

}  // namespace

bool helperVivo(std::int32_t pid, piattaforma::Processi& processi) {
  if (pid < 1) return false;
  if (processi.SegnaleNullo(pid) == piattaforma::Esistenza::kAssente) return false;
  const std::optional<std::string> percorso = processi.PercorsoEseguibile(pid);
  if (!percorso) return false;
  std::string_view p = *percorso;
  // An instance whose executable was replaced (an update, a rebuild) while it
  // runs is still alive; the kernel marks its path with this suffix.
  constexpr std::string_view kSostituito = " (deleted)";
  if (FinisceCon(p, kSostituito)) p.remove_suffix(kSostituito.size());
  return FinisceCon(p, std::string("/") + kNomeEseguibile);
}

bool helperVivo(std::int32_t pid) { return helperVivo(pid, piattaforma::ProcessiDiSistema()); }

}  // namespace zittofono
