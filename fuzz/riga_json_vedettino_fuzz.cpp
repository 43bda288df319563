// vedettino's JSON line writer over arbitrary verdict texts. Properties: the
// result is always one line; with valid UTF-8 texts it is a compact object
// with exactly "fonte" then "stato", holding the texts unchanged; otherwise
// it is exactly the fixed fallback line.
#include <cstdint>
#include <string>

#include "json_controlli.h"
#include "processo/riga_json.h"
#include "supporto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  const std::string stato = fuzz::stringa(in);
  const std::string fonte = in.bit() ? fuzz::stringa(in) : in.tutto();

  const std::string riga = vedettino::rigaJSON(stato, fonte);
  const auto difetto = fuzz::formaCompatta(riga, /*barraEscapata=*/false);
  VERIFICA(!difetto, *difetto + " in «" + fuzz::visibile(riga) + "»");

  if (!fuzz::utf8Valido(stato) || !fuzz::utf8Valido(fonte)) {
    VERIFICA(riga == vedettino::kRigaRiserva, "testo non UTF-8 scritto: " + fuzz::visibile(riga));
    return 0;
  }
  const auto riletto = nlohmann::ordered_json::parse(riga, nullptr, false);
  VERIFICA(!riletto.is_discarded() && riletto.is_object() && riletto.size() == 2,
           "non è un oggetto di due membri: " + fuzz::visibile(riga));
  auto it = riletto.begin();
  VERIFICA(it.key() == "fonte" && it->is_string() && it->get<std::string>() == fonte,
           "primo membro: " + fuzz::visibile(riga));
  ++it;
  VERIFICA(it.key() == "stato" && it->is_string() && it->get<std::string>() == stato,
           "secondo membro: " + fuzz::visibile(riga));
  return 0;
}
