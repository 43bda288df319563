// zittofono's JSON line writer over objects built from arbitrary bytes
// (keys and texts of any bytes, booleans, integers, null, nested lists and
// objects). Properties: the result is always one line; when every text is
// valid UTF-8 it is compact JSON with sorted keys and "\/", and parses back
// to the same value; otherwise it is exactly the fixed fallback.
#include <cstdint>
#include <string>

#include "json_controlli.h"
#include "motore/riga_json.h"
#include "supporto.h"

namespace {

using nlohmann::json;

// Whether every key and text in the value is valid UTF-8 (looked at once
// the value is built: a later key may have replaced an earlier value).
bool tuttoUtf8(const json& v) {
  if (v.is_string()) return fuzz::utf8Valido(v.get_ref<const std::string&>());
  if (v.is_object()) {
    for (const auto& [chiave, figlio] : v.items())
      if (!fuzz::utf8Valido(chiave) || !tuttoUtf8(figlio)) return false;
  }
  if (v.is_array()) {
    for (const auto& figlio : v)
      if (!tuttoUtf8(figlio)) return false;
  }
  return true;
}

json valore(fuzz::Lettore& in, int profondita) {
  const auto testo = [&] { return fuzz::stringa(in); };
  switch (in.byte() % 8) {
    case 0:
    case 1:
      return testo();
    case 2:
      return in.bit();
    case 3:
      return static_cast<std::int64_t>(static_cast<std::int32_t>(in.u32())) *
             (in.bit() ? 1 : 1'000'003);
    case 4:
      return static_cast<std::uint64_t>(in.u32()) << (in.byte() % 33);
    case 5:
      return nullptr;
    case 6: {
      json lista = json::array();
      if (profondita < 3)
        for (int i = in.byte() % 4; i > 0; --i) lista.push_back(valore(in, profondita + 1));
      return lista;
    }
    default: {
      json oggetto = json::object();
      if (profondita < 3)
        for (int i = in.byte() % 4; i > 0; --i) oggetto[testo()] = valore(in, profondita + 1);
      return oggetto;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  json oggetto = json::object();
  for (int n = in.byte() % 9; n > 0; --n) {
    std::string chiave = fuzz::stringa(in);
    oggetto[chiave] = valore(in, 1);
  }

  const std::string riga = zittofono::rigaJSON(oggetto);
  const auto difetto = fuzz::formaCompatta(riga, /*barraEscapata=*/true);
  VERIFICA(!difetto, *difetto + " in «" + fuzz::visibile(riga) + "»");

  if (!tuttoUtf8(oggetto)) {
    VERIFICA(riga == zittofono::kRigaIlleggibile, "testo non UTF-8 scritto: " + fuzz::visibile(riga));
    return 0;
  }
  const json riletto = json::parse(riga, nullptr, false);
  VERIFICA(!riletto.is_discarded(), "non è JSON: " + fuzz::visibile(riga));
  // The fallback is only for values that cannot be written.
  VERIFICA(riletto == oggetto, "riletto diverso: " + fuzz::visibile(riga));
  VERIFICA(fuzz::chiaviOrdinate(nlohmann::ordered_json::parse(riga)),
           "chiavi non ordinate: " + fuzz::visibile(riga));
  return 0;
}
