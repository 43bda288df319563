// Which application bundle a process runs the main program of, read from
// its executable's path: a bundle's programs sit in <bundle>.app/Contents/
// MacOS/. Plain text rules without Apple calls, so that every host tests
// them.
#ifndef MAC_SRC_PACCHETTO_APP_H_
#define MAC_SRC_PACCHETTO_APP_H_

#include <optional>
#include <string_view>

namespace mac {

struct EseguibileApp {
  std::string_view pacchetto;  // the bundle's folder, ending in ".app"
  std::string_view nome;       // the executable's file name
};

// The bundle whose Contents/MacOS folder holds the executable itself (not a
// file further down); a helper application nested in another bundle is its
// own bundle. Absent for any other path.
constexpr std::optional<EseguibileApp> EseguibileDiApp(std::string_view percorso) noexcept {
  constexpr std::string_view kProgrammi = "/Contents/MacOS/";
  constexpr std::string_view kEstensione = ".app";
  if (percorso.empty() || percorso.front() != '/') return std::nullopt;
  const std::size_t inizio = percorso.rfind(kProgrammi);
  if (inizio == std::string_view::npos) return std::nullopt;
  const std::string_view nome = percorso.substr(inizio + kProgrammi.size());
  if (nome.empty() || nome.find('/') != std::string_view::npos) return std::nullopt;
  const std::string_view pacchetto = percorso.substr(0, inizio);
  const std::size_t barra = pacchetto.rfind('/');
  // A folder named only ".app" is no bundle.
  if (!pacchetto.ends_with(kEstensione) || pacchetto.size() - barra - 1 <= kEstensione.size())
    return std::nullopt;
  return EseguibileApp{pacchetto, nome};
}

}  // namespace mac

#endif  // MAC_SRC_PACCHETTO_APP_H_
