#include "comune/prove/cartella_temporanea.h"

#include <stdlib.h>
#include <unistd.h>  // mkdtemp on macOS (stdlib.h on Linux)

#include <system_error>

namespace comune::prove {

CartellaTemporanea::CartellaTemporanea(std::string_view prefisso) {
  std::error_code errore;
  std::filesystem::path base = std::filesystem::temp_directory_path(errore);
  if (errore) base = "/tmp";
  std::string modello = (base / (std::string(prefisso) + "-XXXXXX")).string();
  if (::mkdtemp(modello.data()) != nullptr) percorso_ = modello;
}

CartellaTemporanea::~CartellaTemporanea() {
  if (percorso_.empty()) return;
  std::error_code ignorato;  // a test's leftovers must not fail the next test
  std::filesystem::remove_all(percorso_, ignorato);
}

}  // namespace comune::prove
