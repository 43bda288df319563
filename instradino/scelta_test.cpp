/*
 * Checks device choice by name fragment against a table of cases covering case folding, canonical
 * equivalence, list order and empty inputs, plus one check that the chosen device keeps its
 * reported name.
 */
#include "scelta.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace instradino {
namespace {

// Both names contain an "e", so a fragment matching both shows that list order, not id, decides:
// "e" gives 73.
const std::vector<Uscita> kDue = {{73, "MacBook Air Speakers"}, {80, "External Headphones"}};

struct CasoScelta {
  const char* perche;
  std::vector<Uscita> uscite;
  std::string frammento;
  // The expected id, or nullopt when no device should be chosen.
  std::optional<piattaforma::AudioObjectID> scelta;
};

const CasoScelta kScelte[] = {
    {"lower-case fragment, first device", kDue, "air", 73},
    {"upper-case fragment, second device", kDue, "HEAD", 80},
    {"both match: the first in list order wins", kDue, "e", 73},
    {"the whole name", kDue, "external headphones", 80},
    {"a space inside the fragment counts", kDue, "k a", 73},
    {"nothing matches", kDue, "airpods", std::nullopt},
    {"empty fragment chooses nothing", kDue, "", std::nullopt},
    {"empty list", {}, "air", std::nullopt},
    {"accented capitals fold", {{5, "Écouteurs Bluetooth"}}, "éCOUTEURS", 5},
    // Only the full mapping turns İ into i + combining dot above, so that
    // typing the lower-case form finds the device.
    {"dotted capital I, full mapping", {{6, "İSTANBUL Hoparlör"}}, "i\u0307stanbul", 6},
    {"dotted capital I in the fragment too", {{6, "İSTANBUL Hoparlör"}}, "İstanbul", 6},
    {"a bare i does not match the dotted one", {{6, "İSTANBUL"}}, "istanbul", std::nullopt},
    {"sharp s", {{7, "STRAẞE"}}, "straße", 7},
    {"same name twice: the first", {{9, "Cuffie"}, {3, "Cuffie"}}, "cuffie", 9},
    // Canonically equivalent spellings are the same name.
    {"combining accent in the name, precomposed typed", {{10, "Ve\u0301lo Cuffie"}}, "vélo", 10},
    {"precomposed name, combining accent typed", {{10, "Vélo Cuffie"}}, "ve\u0301lo", 10},
    {"capital with a combining accent", {{11, "E\u0301COUTEURS"}}, "écouteurs", 11},
    {"a different accent is still different", {{12, "Vèlo"}}, "ve\u0301lo", std::nullopt},
};

TEST(PrimaCorrispondenza, TableOfChoices) {
  for (const CasoScelta& c : kScelte) {
    // Names the failing case in each assertion message, since all cases share one test.
    SCOPED_TRACE(c.perche);
    const std::optional<Uscita> u = PrimaCorrispondenza(c.uscite, c.frammento);
    // ASSERT so that a missing result is never dereferenced below; a mismatch ends the whole table
    // at that case.
    ASSERT_EQ(u.has_value(), c.scelta.has_value());
    if (u) {
      EXPECT_EQ(u->id, *c.scelta);
    }
  }
}

// Matching folds case, but the returned device carries its name unfolded: "HEADPHONES" yields
// "External Headphones".
TEST(PrimaCorrispondenza, ReturnsTheNameAsTheSystemReportsIt) {
  const std::optional<Uscita> u = PrimaCorrispondenza(kDue, "HEADPHONES");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->nome, "External Headphones");
}

}  // namespace
}  // namespace instradino
