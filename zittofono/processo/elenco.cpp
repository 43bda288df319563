/*
 * Builds the list mode's JSON text, with one object per device, and returns "[]" when
 * serialization fails.
 */
#include "processo/elenco.h"

#include <nlohmann/json.hpp>

#include "comune/testo_json.h"

namespace zittofono {

std::string TestoElenco(const std::vector<Dispositivo>& dispositivi) {
  // Starting from an explicit array makes an empty input give "[]" rather than null.
  nlohmann::json lista = nlohmann::json::array();
  for (const Dispositivo& d : dispositivi) {
    // ha_muto tests presence alone, so a present but empty elementi gives true with []; an absent
    // muto gives null, which is different from false.
    lista.push_back({
        {"uid", d.uid},
        {"nome", d.nome},
        {"vero", d.vero},
        {"ha_muto", d.elementi.has_value()},
        {"elementi", d.elementi.value_or(std::vector<std::uint32_t>{})},
        {"muto", d.muto ? nlohmann::json(*d.muto) : nlohmann::json(nullptr)},
        {"predefinito", d.predefinito},
        {"in_ascolto", d.inAscolto},
    });
  }
  // A name that is not valid UTF-8 makes the whole list unwritable.
  return comune::TestoJson(lista, 2).value_or("[]");
}

}  // namespace zittofono
