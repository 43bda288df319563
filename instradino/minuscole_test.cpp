#include "minuscole.h"

#include <gtest/gtest.h>

namespace instradino {
namespace {

struct CasoMinuscole {
  const char* perche;
  const char* testo;
  const char* atteso;
};

const CasoMinuscole kMinuscole[] = {
    {"ASCII", "MacBook Air Speakers", "macbook air speakers"},
    {"already lower case", "cuffie", "cuffie"},
    {"Latin accents", "ÉCOUTEURS ÀÇ", "écouteurs àç"},
    // The full mapping gives two code points (i + combining dot above); the
    // simple one would give a bare "i".
    {"dotted capital I, full mapping", "İSTANBUL", "i\xcc\x87stanbul"},
    // Root locale: a plain I stays a dotted i, whatever the user's language.
    {"plain I is not Turkish-folded", "I", "i"},
    {"capital sharp s", "STRAẞE", "straße"},
    // A sigma that ends a word becomes the final form; one standing alone
    // does not.
    {"final sigma in context", "ΟΔΟΣ Σ", "\u03bf\u03b4\u03bf\u03c2 \u03c3"},
    {"Cyrillic", "НАУШНИКИ", "наушники"},
    {"digits and symbols untouched", "USB-C 2.0 (Lato «A»)", "usb-c 2.0 (lato «a»)"},
    {"empty", "", ""},
    {"ill-formed UTF-8 becomes U+FFFD", "A\xff" "B", "a\xef\xbf\xbd" "b"},
};

TEST(Minuscole, TableOfMappings) {
  for (const CasoMinuscole& c : kMinuscole) {
    SCOPED_TRACE(c.perche);
    EXPECT_EQ(Minuscole(c.testo), c.atteso);
  }
}

TEST(Contiene, SubstringAndEmpty) {
  EXPECT_TRUE(Contiene("macbook air speakers", "air"));
  EXPECT_TRUE(Contiene("macbook air speakers", "macbook air speakers"));
  EXPECT_FALSE(Contiene("macbook air speakers", "airs"));
  EXPECT_FALSE(Contiene("air", "macbook air"));
  // An empty fragment selects nothing, not the first device.
  EXPECT_FALSE(Contiene("macbook air speakers", ""));
  EXPECT_FALSE(Contiene("", ""));
}

}  // namespace
}  // namespace instradino
