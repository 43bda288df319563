/*
 * Checks each capture outcome against the literal exit code the parent reads, so renumbering a
 * constant in the exit-code header fails here; the outcome's integer value labels a failing case.
 */
#include "modalita/codice_esito.h"

#include <gtest/gtest.h>

namespace captorio {
namespace {

TEST(CodiceEsito, EachFailureKeepsTheExitCodeTheParentKnows) {
  const struct {
    EsitoCattura esito;
    int codice;
  } casi[] = {
      {EsitoCattura::kFatto, 0},
      {EsitoCattura::kTapNonDisponibile, 11},
      {EsitoCattura::kFormatoNonAccettato, 12},
      {EsitoCattura::kRisorseMancanti, 13},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(CodiceUscitaPer(c.esito), c.codice) << static_cast<int>(c.esito);
  }
}

}  // namespace
}  // namespace captorio
