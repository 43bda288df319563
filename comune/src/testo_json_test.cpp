/*
 * Tests that TestoJson writes compact or indented JSON with keys sorted by code point, every slash
 * escaped, controls escaped and no raw line breaks. It also checks that TestoJson gives no text
 * for invalid UTF-8 and that its output reads back through LeggiJson, which reports parse errors
 * as text.
 */
#include "comune/testo_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"

namespace comune {
namespace {

using nlohmann::json;

TEST(TestoJson, CompactSortedEscaped) {
  struct Caso {
    const char* nome;
    json valore;
    std::string testo;
  };
  const Caso casi[] = {
      {"keys sorted, no white space",
       json{{"muto", false}, {"errori", json::array()}, {"accesi", {"b", "a"}}, {"n", nullptr}},
       R"({"accesi":["b","a"],"errori":[],"muto":false,"n":null})"},
      // U+FF21 comes before U+1F600 by code point; UTF-16 order would swap them.
      {"code point order",
       json{{"\xF0\x9F\x98\x80", 1}, {"\xEF\xBC\xA1", 2}, {"Z", 3}, {"a", 4}, {"é", 5}},
       "{\"Z\":3,\"a\":4,\"é\":5,\"\xEF\xBC\xA1\":2,\"\xF0\x9F\x98\x80\":1}"},
      {"slash in values and keys, raw UTF-8",
       json{{"a/b", "x/y «c» → ⌃⌥M"}}, R"({"a\/b":"x\/y «c» → ⌃⌥M"})"},
      {"controls escaped", json{{"d", "q\"b\\n\nt\t\x01"}}, R"({"d":"q\"b\\n\nt\t\u0001"})"},
  };
  // value_or("?") makes a missing result fail the comparison instead of throwing.
  for (const Caso& c : casi) EXPECT_EQ(TestoJson(c.valore).value_or("?"), c.testo) << c.nome;
}

TEST(TestoJson, NeverALineBreakAndReadsBack) {
  const json o = {{"dettagli", "virgolette \"strane\" \\ \n a capo\t\r\x01"}, {"muto", true}};
  const std::string testo = TestoJson(o).value();
  // Line breaks inside strings come out as escapes, so the whole text stays on one line.
  EXPECT_EQ(testo.find('\n'), std::string::npos);
  EXPECT_EQ(testo.find('\r'), std::string::npos);
  const LetturaJson riletta = LeggiJson(testo);
  ASSERT_TRUE(riletta.valore.has_value()) << riletta.errore;
  // Reading back shows that the escaped slashes and controls decode to the original value.
  EXPECT_EQ(*riletta.valore, o);
}

TEST(TestoJson, InvalidUtf8GivesNoText) {
  const json o = {{"dettagli", std::string("rotto \xC3(")}};
  EXPECT_FALSE(TestoJson(o).has_value());
  EXPECT_FALSE(TestoJson(o, 2).has_value());
  // An invalid byte in a key fails just as one in a value does.
  EXPECT_FALSE(TestoJson(json{{std::string("\xFF"), 1}}).has_value());
}

TEST(TestoJson, IndentedSortedWithSlash) {
  EXPECT_EQ(TestoJson(json{{"b", "x/y"}, {"a", 1}}, 2).value(),
            "{\n  \"a\": 1,\n  \"b\": \"x\\/y\"\n}");
  // An empty array prints as [] even with indentation.
  EXPECT_EQ(TestoJson(json::array(), 2).value(), "[]");
}

TEST(LeggiJson, DescribesTheErrorWithoutExceptions) {
  const LetturaJson rotto = LeggiJson("{rotto");
  EXPECT_FALSE(rotto.valore.has_value());
  EXPECT_NE(rotto.errore.find("parse error"), std::string::npos) << rotto.errore;
  // Empty input is refused as well.
  EXPECT_FALSE(LeggiJson("").valore.has_value());
  // An invalid byte inside a string also makes the read fail.
  EXPECT_FALSE(LeggiJson(std::string("[\"\xFF\"]")).valore.has_value());
  EXPECT_EQ(LeggiJson("[1]").valore.value(), json::array({1}));
}

}  // namespace
}  // namespace comune
