/*
 * Runs the same checks against the Verifiche declared in autotest.h, whose chiudi prints the
 * summary. It also pins the exact number of output lines and some labels by their position.
 */
#include "autotest.h"

#include <gtest/gtest.h>

#include <vector>

namespace vedettino {
namespace {

TEST(Autotest, EveryCheckPassesWithItsLabel) {
  std::vector<std::string> righe;
  int stato = autotest([&](std::string_view r) { righe.emplace_back(r); });
  EXPECT_EQ(stato, 0);
  // 39 check lines plus the summary. Adding, removing or reordering a check changes this count and
  // the indices below.
  ASSERT_EQ(righe.size(), 40u);
  for (size_t i = 0; i < 39; ++i) EXPECT_EQ(righe[i].rfind("✓ ", 0), 0u) << righe[i];
  EXPECT_EQ(righe[0], "✓ scheda disattivato = muto");
  EXPECT_EQ(righe[13], "✓ push-to-talk 1 s: la scheda si riattiva, il menù no → si registra");
  EXPECT_EQ(righe[38], "✓ riga su una sola linea");
  EXPECT_EQ(righe[39], "autotest: tutto giusto");
}

TEST(Autotest, AFailedCheckIsNamedAndCounted) {
  std::vector<std::string> righe;
  Verifiche v([&](std::string_view r) { righe.emplace_back(r); });
  v.atteso("uno", "muto", "muto");
  v.atteso("due", "attivo", "muto");
  EXPECT_EQ(v.chiudi(), 1);
  EXPECT_EQ(righe, (std::vector<std::string>{"✓ uno", "✗ due: attivo invece di muto",
                                             "autotest: 1 SBAGLIATI"}));
}

}  // namespace
}  // namespace vedettino
