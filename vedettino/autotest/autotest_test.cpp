/*
 * Runs the whole suite through a capturing writer and expects exit status 0, every line but the
 * last starting with "✓ ", and the success summary last. A second test drives Verifiche directly
 * with one pass and one failure, then checks the exact lines and Riepilogo's status of 1.
 */
#include "autotest/autotest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comune/verifiche.h"

namespace vedettino {
namespace {

TEST(Autotest, EveryCheckPassesAndTheSummarySaysSo) {
  std::vector<std::string> righe;
  const int stato = autotest([&](std::string_view r) { righe.emplace_back(r); });
  EXPECT_EQ(stato, 0);
  ASSERT_GE(righe.size(), 2u);
  // rfind with position 0 only matches at the start, so this tests the prefix.
  for (size_t i = 0; i + 1 < righe.size(); ++i) EXPECT_EQ(righe[i].rfind("✓ ", 0), 0u) << righe[i];
  EXPECT_EQ(righe.back(), "autotest: tutto giusto");
}

TEST(Autotest, AFailedCheckIsNamedAndCounted) {
  std::vector<std::string> righe;
  comune::Verifiche v([&](const std::string& r) { righe.push_back(r); });
  v.Atteso("uno", "muto", "muto");
  v.Atteso("due", "attivo", "muto");
  EXPECT_EQ(Riepilogo(v), 1);
  EXPECT_EQ(righe, (std::vector<std::string>{"✓ uno", "✗ due: attivo invece di muto",
                                             "autotest: 1 SBAGLIATI"}));
}

}  // namespace
}  // namespace vedettino
