#include "riga_json.h"

#include <utility>

namespace zittofono {
namespace {

std::optional<std::string> serializza(const nlohmann::json& valore, int rientro) {
  std::string testo;
  try {
    // strict: a string that is not valid UTF-8 is an error, not a guess.
    // This is the one place where the library's exception is turned into a
    // value.
    testo = valore.dump(rientro, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // Outside strings JSON text has no "/", so every one sits in a string and
  // may be escaped; the readers of these texts expect "\/".
  std::string uscita;
  uscita.reserve(testo.size() + 8);
  for (const char c : testo) {
    if (c == '/') uscita += '\\';
    uscita += c;
  }
  return uscita;
}

// Records the parser's complaint; accepts everything else. Used only to
// describe a text that the non-throwing parse already refused.
class SoloErrore final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string errore;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    errore = ex.what();
    return false;
  }
};

}  // namespace

std::optional<std::string> jsonCompatto(const nlohmann::json& valore) {
  return serializza(valore, -1);
}

std::optional<std::string> jsonIndentato(const nlohmann::json& valore, int rientro) {
  return serializza(valore, rientro < 0 ? 0 : rientro);
}

std::string rigaJSON(const nlohmann::json& oggetto) {
  if (auto testo = jsonCompatto(oggetto)) return *std::move(testo);
  return std::string(kRigaIlleggibile);
}

LetturaJSON leggiJSON(const std::string& testo) {
  nlohmann::json valore = nlohmann::json::parse(testo, nullptr, /*allow_exceptions=*/false);
  if (!valore.is_discarded()) return {std::move(valore), ""};
  SoloErrore sax;
  nlohmann::json::sax_parse(testo, &sax);
  return {std::nullopt, sax.errore.empty() ? "JSON non valido" : sax.errore};
}

}  // namespace zittofono
