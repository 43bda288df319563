#include "processo/riga_json.h"

#include <gtest/gtest.h>

namespace vedettino {
namespace {

TEST(RigaJSON, SortedCompactAndEscaped) {
  struct Caso {
    const char* stato;
    const char* fonte;
    const char* riga;
  } casi[] = {
      {"sconosciuto", "", "{\"fonte\":\"\",\"stato\":\"sconosciuto\"}"},
      // UTF-8 is written as it is.
      {"attivo", "menù+scheda", "{\"fonte\":\"menù+scheda\",\"stato\":\"attivo\"}"},
      // Quotes, backslashes and control characters are escaped: one line.
      {"muto", "a\"b\\c\nd\te\x01", "{\"fonte\":\"a\\\"b\\\\c\\nd\\te\\u0001\",\"stato\":\"muto\"}"},
      // The solidus as the Mac's own writer puts it (no verdict of ours has one).
      {"muto", "a/b", "{\"fonte\":\"a\\/b\",\"stato\":\"muto\"}"},
  };
  for (const auto& c : casi) EXPECT_EQ(rigaJSON(c.stato, c.fonte), c.riga);
}

TEST(RigaJSON, InvalidUtf8GivesTheFixedLine) {
  EXPECT_EQ(rigaJSON("muto", "men\xf9"), kRigaRiserva);
  EXPECT_EQ(rigaJSON("\xc3", "x"), kRigaRiserva);
  EXPECT_STREQ(kRigaRiserva, "{\"fonte\":\"\",\"stato\":\"sconosciuto\"}");
}

}  // namespace
}  // namespace vedettino
