// Each rule of the text module against one table: a rule that drifted from
// its neighbour (a trim that eats a line break, a lowercasing that folds
// Turkish) shows up as the row that names it.
#include "comune/testo.h"

#include <gtest/gtest.h>

#include <string>

namespace comune {
namespace {

enum class Regola {
  kMinuscolo,
  kMinuscoloNFC,
  kTagliaSpazi,
  kTagliaSpaziERighe,
  kTagliaSpaziERigheIntatto
};

std::string Applica(Regola r, const std::string& testo) {
  switch (r) {
    case Regola::kMinuscolo: return Minuscolo(testo);
    case Regola::kMinuscoloNFC: return MinuscoloNFC(testo);
    case Regola::kTagliaSpazi: return TagliaSpazi(testo);
    case Regola::kTagliaSpaziERighe: return TagliaSpaziERighe(testo);
    case Regola::kTagliaSpaziERigheIntatto: return std::string(TagliaSpaziERigheIntatto(testo));
  }
  return "?";
}

struct Caso {
  const char* perche;
  Regola regola;
  std::string testo;
  std::string atteso;
};

const Caso kCasi[] = {
    {"ASCII", Regola::kMinuscolo, "MacBook Air Speakers", "macbook air speakers"},
    {"already lower case", Regola::kMinuscolo, "cuffie", "cuffie"},
    {"Latin accents", Regola::kMinuscolo, "ÉCOUTEURS ÀÇ", "écouteurs àç"},
    {"mixed ASCII and Latin", Regola::kMinuscolo, "DISATTIVA Audio Ä", "disattiva audio ä"},
    // The full mapping gives two code points (i + combining dot above); the
    // simple one would give a bare "i".
    {"dotted capital I, full mapping", Regola::kMinuscolo, "İSTANBUL", "i\xcc\x87stanbul"},
    // Root locale: a plain I stays a dotted i, whatever the user's language.
    {"plain I is not Turkish-folded", Regola::kMinuscolo, "I", "i"},
    {"capital sharp s", Regola::kMinuscolo, "STRAẞE", "straße"},
    // A sigma that ends a word becomes the final form; one standing alone
    // does not.
    {"final sigma in context", Regola::kMinuscolo, "ΟΔΟΣ Σ", "\u03bf\u03b4\u03bf\u03c2 \u03c3"},
    {"Cyrillic", Regola::kMinuscolo, "НАУШНИКИ", "наушники"},
    {"digits and symbols untouched", Regola::kMinuscolo, "USB-C 2.0 (Lato «A»)",
     "usb-c 2.0 (lato «a»)"},
    {"empty", Regola::kMinuscolo, "", ""},
    {"ill-formed UTF-8 becomes U+FFFD", Regola::kMinuscolo, "A\xff" "B", "a\xef\xbf\xbd" "b"},
    {"a NUL byte is a character like any other", Regola::kMinuscolo, std::string("A\0É", 4),
     std::string("a\0é", 4)},

    {"decomposed accent composed", Regola::kMinuscoloNFC, "E\xcc\x81" "COUTE", "\xc3\xa9" "coute"},
    {"precomposed stays", Regola::kMinuscoloNFC, "\xc3\x89", "\xc3\xa9"},
    {"ASCII only lowercased", Regola::kMinuscoloNFC, "AirPods Pro", "airpods pro"},
    {"ill-formed UTF-8 becomes U+FFFD, NFC too", Regola::kMinuscoloNFC, "\xff" "A",
     "\xef\xbf\xbd" "a"},

    {"space separators and tab", Regola::kTagliaSpazi, " \t\u2003x y\u00a0", "x y"},
    {"line breaks stay", Regola::kTagliaSpazi, "\nx\r\n", "\nx\r\n"},
    {"ASCII blanks", Regola::kTagliaSpazi, "  a b \t", "a b"},
    {"only blanks", Regola::kTagliaSpazi, " \u3000 ", ""},
    {"ill-formed bytes read as U+FFFD", Regola::kTagliaSpazi, " \xff ", "\xef\xbf\xbd"},

    {"line breaks and separators", Regola::kTagliaSpaziERighe, " \r\n\u2028x y\n\t", "x y"},
    {"only blanks, every kind", Regola::kTagliaSpaziERighe, "   ", ""},
    {"vertical tab and form feed", Regola::kTagliaSpaziERighe, "\v\fa\f", "a"},
    {"next line (U+0085) and NBSP", Regola::kTagliaSpaziERighe, "\u0085a\u00a0", "a"},
    {"zero width space is no white space", Regola::kTagliaSpaziERighe, "\u200ba", "\u200ba"},

    {"empty line", Regola::kTagliaSpaziERigheIntatto, "", ""},
    {"ASCII white space only", Regola::kTagliaSpaziERigheIntatto, " \t\r\n\v\f", ""},
    {"ideographic space, line separator", Regola::kTagliaSpaziERigheIntatto,
     "\xE3\x80\x80muta\xE2\x80\xA8", "muta"},
    {"inner blanks stay", Regola::kTagliaSpaziERigheIntatto, "mu ta", "mu ta"},
    {"a multi-byte letter is not a space", Regola::kTagliaSpaziERigheIntatto, "\xC3\xA8 ",
     "\xC3\xA8"},
    {"a stray byte stays as it is", Regola::kTagliaSpaziERigheIntatto, " \xFF", "\xFF"},
    {"cut sequence at the end", Regola::kTagliaSpaziERigheIntatto, "\xE2\x80", "\xE2\x80"},
    {"next line (U+0085)", Regola::kTagliaSpaziERigheIntatto, "\xC2\x85muta\xC2\x85", "muta"},
    {"a four-byte letter stays whole", Regola::kTagliaSpaziERigheIntatto, " \xF0\x9F\x8E\xA4 ",
     "\xF0\x9F\x8E\xA4"},
};

TEST(Testo, EachRuleAgainstTheTable) {
  for (const Caso& c : kCasi) {
    SCOPED_TRACE(c.perche);
    EXPECT_EQ(Applica(c.regola, c.testo), c.atteso);
  }
}

TEST(Testo, TheTrimmingSetsDifferOnLineBreaksOnly) {
  const std::string testo = "\u2003\n x \n\u2003";
  EXPECT_EQ(TagliaSpazi(testo), "\n x \n");
  EXPECT_EQ(TagliaSpaziERighe(testo), "x");
  EXPECT_EQ(TagliaSpaziERigheIntatto(testo), "x");
}

TEST(Contiene, SubstringAndEmpty) {
  EXPECT_TRUE(Contiene("macbook air speakers", "air"));
  EXPECT_TRUE(Contiene("macbook air speakers", "macbook air speakers"));
  EXPECT_FALSE(Contiene("macbook air speakers", "airs"));
  EXPECT_FALSE(Contiene("air", "macbook air"));
  // An empty fragment selects nothing, not the first name.
  EXPECT_FALSE(Contiene("macbook air speakers", ""));
  EXPECT_FALSE(Contiene("", ""));
}

}  // namespace
}  // namespace comune
