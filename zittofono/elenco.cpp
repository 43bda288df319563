#include "elenco.h"

#include <nlohmann/json.hpp>

namespace zittofono {

std::string testoElenco(const std::vector<Dispositivo>& dispositivi) {
  nlohmann::json lista = nlohmann::json::array();
  for (const Dispositivo& d : dispositivi) {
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
  std::string testo;
  try {
    // A name that is not valid UTF-8 makes the whole list unwritable.
    testo = lista.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return "[]";
  }
  // Same escaping of "/" as every other text of this program; outside
  // strings JSON has no "/".
  std::string uscita;
  uscita.reserve(testo.size());
  for (const char c : testo) {
    if (c == '/') uscita += '\\';
    uscita += c;
  }
  return uscita;
}

}  // namespace zittofono
