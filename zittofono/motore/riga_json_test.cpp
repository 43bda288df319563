/*
 * Checks rigaJSON's line format: compact, with keys sorted by byte (which is code point order),
 * slashes escaped, UTF-8 kept raw, control characters escaped so no line break survives, and the
 * fixed unreadable line when TestoJson fails. It also checks TestoJson's indented form and that
 * LeggiJson reports parse errors as text, not exceptions.
 */
#include "motore/riga_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"
#include "comune/testo_json.h"

namespace zittofono {
namespace {

using nlohmann::json;

TEST(RigaJSON, CompactWithSortedKeys) {
  const json o = {{"muto", false}, {"errori", json::array()}, {"accesi_in_uso", {"b", "a"}},
                  {"evento", nullptr}, {"adottate", 3}};
  EXPECT_EQ(rigaJSON(o),
            R"({"accesi_in_uso":["b","a"],"adottate":3,"errori":[],"evento":null,"muto":false})");
}

TEST(RigaJSON, KeysInCodePointOrder) {
  // U+FF21 (fullwidth A) comes before U+1F600 by code point; UTF-16 order
  // would swap them (the surrogate D83D sorts before FF21).
  const json o = {{"\xF0\x9F\x98\x80", 1}, {"\xEF\xBC\xA1", 2}, {"Z", 3}, {"a", 4}, {"é", 5}};
  EXPECT_EQ(rigaJSON(o), "{\"Z\":3,\"a\":4,\"é\":5,\"\xEF\xBC\xA1\":2,\"\xF0\x9F\x98\x80\":1}");
}

TEST(RigaJSON, SlashEscapedAndUTF8Raw) {
  EXPECT_EQ(rigaJSON(json{{"dettagli", "a/b «c» → ⌃⌥M"}}),
            R"({"dettagli":"a\/b «c» → ⌃⌥M"})");
  EXPECT_EQ(rigaJSON(json{{"a/b", "x"}}), R"({"a\/b":"x"})");
}

// Quote, backslash, newline, tab, carriage return and a control byte are all escaped, and the line
// parses back to the same value.
TEST(RigaJSON, NeverALineBreakAndReadsBack) {
  const json o = {{"dettagli", "virgolette \"strane\" \\ \n a capo\t\r\x01"}, {"muto", true}};
  const std::string riga = rigaJSON(o);
  EXPECT_EQ(riga.find('\n'), std::string::npos);
  EXPECT_EQ(riga.find('\r'), std::string::npos);
  const comune::LetturaJson riletta = comune::LeggiJson(riga);
  ASSERT_TRUE(riletta.valore.has_value()) << riletta.errore;
  EXPECT_EQ(*riletta.valore, o);
}

// TestoJson refuses the invalid string in both compact and indented form, so rigaJSON returns the
// fixed line with muto false.
TEST(RigaJSON, InvalidUTF8GivesTheFixedLine) {
  const json o = {{"dettagli", std::string("rotto \xC3(")}, {"muto", true}};
  EXPECT_EQ(rigaJSON(o), R"({"errori":["stato illeggibile"],"muto":false})");
  EXPECT_FALSE(comune::TestoJson(o).has_value());
  EXPECT_FALSE(comune::TestoJson(o, 2).has_value());
}

TEST(RigaJSON, IndentedSortedWithEscapedSlash) {
  EXPECT_EQ(comune::TestoJson(json{{"b", "x/y"}, {"a", 1}}, 2).value(),
            "{\n  \"a\": 1,\n  \"b\": \"x\\/y\"\n}");
}

TEST(LeggiJSON, ErrorIsDescribedWithoutExceptions) {
  const comune::LetturaJson rotto = comune::LeggiJson("{rotto");
  EXPECT_FALSE(rotto.valore.has_value());
  EXPECT_NE(rotto.errore.find("parse error"), std::string::npos) << rotto.errore;
  // Empty input and a string holding an invalid byte also give no value.
  EXPECT_FALSE(comune::LeggiJson("").valore.has_value());
  EXPECT_FALSE(comune::LeggiJson(std::string("[\"\xFF\"]")).valore.has_value());
  EXPECT_EQ(comune::LeggiJson("[1]").valore.value(), json::array({1}));
}

}  // namespace
}  // namespace zittofono
