#include "comune/per_riga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comune {
namespace {

TEST(PerRiga, EveryControlCharacterBecomesOneSpace) {
  struct Caso {
    std::string nome, atteso;
  };
  const std::vector<Caso> casi = {
      {"Cuffie", "Cuffie"},
      {"Finto\t*\n99\tInesistente", "Finto * 99 Inesistente"},
      {std::string("a\0b", 3), "a b"},
      {"\r\x1b[2J\x7f", "  [2J "},
      {"x\xc2\x85y\xc2\x9f", "x y "},  // NEL and the last C1
      {"vélo «é» \xc2\xa0\xc2\xa9", "vélo «é» \xc2\xa0\xc2\xa9"},  // no controls
      {"rotto\xc2", "rotto\xc2"},  // a cut sequence stays as it is
  };
  for (const Caso& c : casi) EXPECT_EQ(PerRiga(c.nome), c.atteso) << c.nome;
}

}  // namespace
}  // namespace comune
