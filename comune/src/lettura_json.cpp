/*
 * Parses JSON text into a value without throwing. When the text is refused, a second, event-driven
 * parse of the same text captures the library's error message, so the caller gets a description
 * instead of an exception.
 */
#include "comune/lettura_json.h"

#include <utility>

namespace comune {
namespace {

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
    // Keeps the exception's message; returning false stops the parse at the first error.
    errore = ex.what();
    return false;
  }
};

}  // namespace

LetturaJson LeggiJson(const std::string& testo) {
  nlohmann::json valore = nlohmann::json::parse(testo, nullptr, /*allow_exceptions=*/false);
  if (!valore.is_discarded()) return {std::move(valore), ""};
  SoloErrore sax;
  (void)nlohmann::json::sax_parse(testo, &sax);
  // Falls back to a fixed message if the handler saw no error.
  return {std::nullopt, sax.errore.empty() ? "JSON non valido" : sax.errore};
}

}  // namespace comune
