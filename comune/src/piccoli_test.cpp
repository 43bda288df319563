// The small shared pieces: the self-test checker, arguments, the parent rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comune/argomenti.h"
#include "comune/padre.h"
#include "comune/verifiche.h"

namespace comune {
namespace {

TEST(Verifiche, OneLinePerCheckAndTheFailuresCounted) {
  std::vector<std::string> righe;
  Verifiche v([&](const std::string& r) { righe.push_back(r); });
  v.Atteso("uguali", "1", "1");
  v.Atteso("diversi", "true", "false");
  v.Atteso("vuoti", "", "");
  v.Riga("fine");
  EXPECT_EQ(v.Sbagliati(), 1);
  EXPECT_EQ(righe, (std::vector<std::string>{"✓ uguali", "✗ diversi: true invece di false",
                                             "✓ vuoti", "fine"}));
}

TEST(Argomenti, WithoutTheProgramNameAndSafeOnAnEmptyArgv) {
  const char* tre[] = {"prog", "set", "cuffie", nullptr};
  EXPECT_EQ(Argomenti(3, tre), (std::vector<std::string>{"set", "cuffie"}));
  const char* nessuno[] = {nullptr};
  EXPECT_TRUE(Argomenti(0, nessuno).empty());
  EXPECT_TRUE(Argomenti(1, tre).empty());
}

TEST(PadreAndato, ChangedOrAdoptedByInit) {
  struct Caso {
    long iniziale, adesso;
    bool andato;
  } casi[] = {
      {500, 500, false},  // still there
      {500, 1, true},     // adopted by init
      {500, 77, true},    // adopted by a subreaper
      {1, 1, true},       // the parent was gone before the first look
  };
  for (const Caso& c : casi) {
    EXPECT_EQ(PadreAndato(c.iniziale, c.adesso), c.andato) << c.iniziale << " -> " << c.adesso;
  }
  static_assert(!PadreAndato(42, 42));
}

}  // namespace
}  // namespace comune
