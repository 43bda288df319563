/*
 * Checks LeggiArgomenti against a table of command lines, each row giving its reason, the request
 * kind expected and the fragment expected, and checks the usage text byte for byte.
 */
#include "argomenti.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace instradino {
namespace {

using Azione = Richiesta::Azione;

// One row: perche only labels failures; frammento is compared even when the action is not
// kImposta.
struct CasoArgomenti {
  const char* perche;
  std::vector<std::string> argomenti;
  Azione azione;
  std::string frammento;
};

// Every kUso and kElenca row expects an empty fragment, since only the set path fills it; the last
// row shows that only the first word decides list.
const CasoArgomenti kArgomenti[] = {
    {"nothing at all", {}, Azione::kUso, ""},
    {"list alone", {"list"}, Azione::kElenca, ""},
    {"list ignores what follows, even a set", {"list", "set", "x"}, Azione::kElenca, ""},
    {"set without a fragment", {"set"}, Azione::kUso, ""},
    {"set with a fragment", {"set", "air"}, Azione::kImposta, "air"},
    {"the fragment is kept as typed", {"set", "  HEAD phones "}, Azione::kImposta, "  HEAD phones "},
    {"an empty fragment is still a fragment", {"set", ""}, Azione::kImposta, ""},
    {"words after the fragment are ignored", {"set", "air", "pods"}, Azione::kImposta, "air"},
    {"words are case-sensitive: LIST", {"LIST"}, Azione::kUso, ""},
    {"words are case-sensitive: Set", {"Set", "air"}, Azione::kUso, ""},
    {"an unknown word alone", {"help"}, Azione::kUso, ""},
    {"an unknown word with more", {"get", "air"}, Azione::kUso, ""},
    {"no prefix matching", {"lis"}, Azione::kUso, ""},
    {"no trailing space tolerance", {"list "}, Azione::kUso, ""},
    {"an empty first word", {"", "list"}, Azione::kUso, ""},
};

TEST(LeggiArgomenti, TableOfCommandLines) {
  for (const CasoArgomenti& c : kArgomenti) {
    // One test loops over every row, so the trace names the failing case.
    SCOPED_TRACE(c.perche);
    const Richiesta r = LeggiArgomenti(c.argomenti);
    EXPECT_EQ(r.azione, c.azione);
    EXPECT_EQ(r.frammento, c.frammento);
  }
}

// A change to the usage text must be made here as well.
TEST(LeggiArgomenti, UsageTextIsExact) {
  EXPECT_STREQ(kTestoUso, "uso: instradino list | instradino set <pezzo-nome>\n");
}

}  // namespace
}  // namespace instradino
