/*
 * Tests Ripristina on the in-memory bench. LasciaDiario marks the built-in mic muted and writes a
 * journal for it under another pid, registering that pid as a live process when vivo is set; each
 * test then checks the restore line, the exit code and what stays muted.
 */
#include "motore/ripristino.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;
using prove::kUidMicInterno;


// A dead (or, with `vivo`, live) instance's journal naming the muted
// built-in microphone.
void LasciaDiario(BancoInMemoria& b, std::int32_t pid, bool vivo) {
  b.DispositivoFinto(kUidMicInterno).muto = true;
  // With the pid listed as existing, the journal belongs to a live instance and is adopted only
  // with forza.
  if (vivo) b.processi.elenco[pid] = {piattaforma::Esistenza::kEsiste, "/opt/bin/zittofono"};
  Diari altro(prove::kCartella, pid, b.disco, b.processi, b.orologio);
  // The assertion sits in a void helper, so a failed write ends only the helper, not the calling
  // test.
  ASSERT_TRUE(altro.scrivi({VoceDiario{kUidMicInterno, "Microfono MacBook Air", {0}}}));
}

TEST(Ripristino, NothingToRestore) {
  BancoInMemoria b(prove::macDiElvio());
  const EsitoRipristino e = Ripristina(b.muto, false, false);
  const nlohmann::json riga = nlohmann::json::parse(e.riga);
  EXPECT_EQ(riga["evento"], "ripristino");
  EXPECT_EQ(riga["adottate"], 0);
  EXPECT_EQ(riga["dettagli"], "niente da riattivare");
  EXPECT_EQ(riga["muto"], false);
  EXPECT_EQ(e.codice, 0);
}

TEST(Ripristino, StaleJournalIsAdoptedAndUndone) {
  BancoInMemoria b(prove::macDiElvio());
  LasciaDiario(b, 900002, false);
  const EsitoRipristino e = Ripristina(b.muto, false, false);
  const nlohmann::json riga = nlohmann::json::parse(e.riga);
  EXPECT_EQ(riga["adottate"], 1);
  EXPECT_EQ(riga["dettagli"], "voci dei diari: 1");
  EXPECT_EQ(e.codice, 0);
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(b.FileDiario().empty());
}

TEST(Ripristino, LiveInstanceOnlyWithForza) {
  for (const bool forza : {false, true}) {
    SCOPED_TRACE(forza);
    BancoInMemoria b(prove::macDiElvio());
    LasciaDiario(b, 4321, true);
    const EsitoRipristino e = Ripristina(b.muto, forza, false);
    // Without forza nothing is adopted, so the mic stays muted; with it the journal is adopted and
    // the mic unmuted.
    EXPECT_EQ(nlohmann::json::parse(e.riga)["adottate"], forza ? 1 : 0);
    EXPECT_EQ(b.MutoDavvero(kUidMicInterno), !forza);
  }
}

TEST(Ripristino, BlockedDeviceOrJournalErrorGivesExitCodeOne) {
  BancoInMemoria bloccato(prove::macDiElvio());
  LasciaDiario(bloccato, 900002, false);
  // The adopted mic refuses to unmute, so it stays blocked and is named in bloccati.
  bloccato.DispositivoFinto(kUidMicInterno).obbedisce = false;
  EsitoRipristino e = Ripristina(bloccato.muto, false, false);
  EXPECT_EQ(e.codice, 1);
  EXPECT_EQ(nlohmann::json::parse(e.riga)["bloccati"],
            nlohmann::json({"Microfono MacBook Air"}));

  BancoInMemoria senzaDisco(prove::macDiElvio());
  LasciaDiario(senzaDisco, 900002, false);
  prove::GuastaScritture(senzaDisco.disco, true);
  e = Ripristina(senzaDisco.muto, false, false);
  EXPECT_EQ(e.codice, 1);
  // The unwritable journal puts its one message into errori.
  EXPECT_EQ(nlohmann::json::parse(e.riga)["errori"].size(), 1u);
}

// A mute made outside is untouched by a plain restore, which still exits 0. With esterni it is
// unmuted; when it refuses, it stays in esterni and the exit code is 1.
TEST(Ripristino, EsterniUnmutesOthersAndCountsThoseThatStay) {
  BancoInMemoria b(prove::macDiElvio());
  b.DispositivoFinto(kUidMicInterno).muto = true;  // not ours
  EXPECT_EQ(Ripristina(b.muto, false, false).codice, 0);
  EXPECT_TRUE(b.MutoDavvero(kUidMicInterno));  // left alone without --esterni

  EXPECT_EQ(Ripristina(b.muto, false, true).codice, 0);
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));

  b.DispositivoFinto(kUidMicInterno).muto = true;
  b.DispositivoFinto(kUidMicInterno).obbedisce = false;
  const EsitoRipristino e = Ripristina(b.muto, false, true);
  EXPECT_EQ(e.codice, 1);
  EXPECT_EQ(nlohmann::json::parse(e.riga)["esterni"], nlohmann::json({"Microfono MacBook Air"}));
}

}  // namespace
}  // namespace zittofono
