// Adoption of the journals that dead instances left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "motore/muto.h"
#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;
using prove::kUidMicInterno;
using V = std::vector<std::string>;


// Process A (pid 900002) mutes on a shared fake Mac and disk and then dies;
// process B (pid 900003) starts on the same Mac and folder.
class Adozione : public testing::Test {
 protected:
  explicit Adozione(std::vector<FintoHal::D> mac = prove::macDiElvio())
      : a(std::move(mac), 900002) {}

  void AMutaEMuore() { ASSERT_EQ(a.muto.muta(), std::nullopt); }
  Muto& b() { return mutoB; }
  std::vector<std::string> NomiB() {
    std::vector<std::string> n;
    for (const auto& [uid, v] : mutoB.nostri()) n.push_back(uid);
    return n;
  }

  BancoInMemoria a;
  Diari diariB{prove::kCartella, 900003, a.disco, a.processi, a.orologio};
  Muto mutoB{a.hal, diariB, a.orologio};
};

TEST_F(Adozione, ACrashedGuardsJournalIsAdoptedByTheNext) {
  AMutaEMuore();
  EXPECT_EQ(a.FileDiario(), V{"diario-900002.json"});
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(a.FileDiario(), V{"diario-900003.json"});  // ours first, then A's deleted
  EXPECT_EQ(b().giro(), std::nullopt);
  EXPECT_FALSE(a.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(a.FileDiario().empty());
  EXPECT_FALSE(b().voluto());
}

TEST_F(Adozione, WritesItsOwnJournalBeforeDeletingTheOthers) {
  AMutaEMuore();
  bool controllato = false;
  a.disco.dopoOperazione = [&] {
    if (a.disco.ordine.back() != "rimuovi" || controllato) return;
    controllato = true;
    const auto mio = a.disco.DopoCrash()->Contenuto(diariB.mio());
    ASSERT_TRUE(mio.has_value()) << "A's journal deleted before ours was durable";
    EXPECT_NE(mio->find(kUidMicInterno), std::string::npos);
  };
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_TRUE(controllato);
}

TEST_F(Adozione, AnAbsentDeviceStaysPendingInTheAdoptersJournal) {
  AMutaEMuore();
  a.DispositivoFinto(kUidMicInterno).presente = false;
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(b().giro(), std::nullopt);
  EXPECT_EQ(a.FileDiario(), V{"diario-900003.json"});
  EXPECT_EQ(b().pendenti(), V{"Microfono MacBook Air"});
  a.DispositivoFinto(kUidMicInterno).presente = true;
  EXPECT_EQ(b().giro(), std::nullopt);
  EXPECT_FALSE(a.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(a.FileDiario().empty());
}

TEST_F(Adozione, ABrokenJournalAdoptsTheMicsMutedNow) {
  a.DispositivoFinto(kUidMicInterno).muto = true;
  a.DispositivoFinto("ZOOMV").muto = true;  // not real: never adopted
  a.disco.Metti("/diari/diario-123.json", "{rotto");
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(NomiB(), V{kUidMicInterno});
  EXPECT_EQ(b().giro(), std::nullopt);
  EXPECT_FALSE(a.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(a.FileDiario().empty());
}

TEST_F(Adozione, ABrokenJournalWithNothingMutedIsRemoved) {
  a.disco.Metti("/diari/diario-123.json", "{rotto");
  EXPECT_EQ(b().adottaDiari(false), 0);
  EXPECT_TRUE(a.FileDiario().empty());
}

TEST_F(Adozione, ALiveInstanceIsSkippedUnlessForced) {
  AMutaEMuore();
  a.processi.elenco[900002] = {piattaforma::Esistenza::kEsiste, "/opt/z/zittofono"};
  EXPECT_EQ(b().adottaDiari(false), 0);
  EXPECT_EQ(a.FileDiario(), V{"diario-900002.json"});
  EXPECT_EQ(a.disco.chiamate.count("apri"), 1u);  // only A's own write happened
  EXPECT_EQ(b().adottaDiari(true), 1);
  b().riattiva();
  EXPECT_FALSE(a.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(a.FileDiario().empty());
}

TEST_F(Adozione, TheSameUidInTwoJournalsIsTakenOnce) {
  AMutaEMuore();
  a.disco.Metti("/diari/diario-5.json",
                CodificaDiario({5, "", {{kUidMicInterno, "Microfono MacBook Air", {0}}}}).value());
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(a.FileDiario(), V{"diario-900003.json"});
}

TEST_F(Adozione, NothingToAdoptWritesNothing) {
  a.disco.ordine.clear();
  EXPECT_EQ(b().adottaDiari(false), 0);
  EXPECT_TRUE(a.disco.ordine.empty());
}

TEST_F(Adozione, WithoutItsOwnJournalTheOthersStay) {
  AMutaEMuore();
  prove::GuastaScritture(a.disco, true);
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(a.FileDiario(), V{"diario-900002.json"});
  EXPECT_EQ(NomiB(), V{kUidMicInterno});
  EXPECT_TRUE(b().erroreDiario().has_value());
  EXPECT_TRUE(MutoPerProve(b()).diarioDaRiscrivere());
  // The round retries the write and unmutes; A's file stays for a later run,
  // which merges it harmlessly.
  prove::GuastaScritture(a.disco, false);
  EXPECT_EQ(b().giro(), std::nullopt);
  EXPECT_FALSE(a.MutoDavvero(kUidMicInterno));
  EXPECT_EQ(a.FileDiario(), V{"diario-900002.json"});
}

TEST_F(Adozione, AFailedDeletionIsIgnored) {
  AMutaEMuore();
  a.disco.guasti.rimuovi = true;
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(a.FileDiario(), (V{"diario-900002.json", "diario-900003.json"}));
}

TEST_F(Adozione, AnEntryIsAdoptedExactlyAsTheOtherJournalHasIt) {
  a.disco.Metti("/diari/diario-5.json",
                CodificaDiario({5, "", {{"STEREO", "Vecchio nome", {1, 2}}}}).value());
  EXPECT_EQ(b().adottaDiari(false), 1);
  EXPECT_EQ(b().nostri().at("STEREO"), (VoceDiario{"STEREO", "Vecchio nome", {1, 2}}));
}

// A live guard (A, pid 900002) holds the built-in microphone muted; a broken
// journal turns up while B starts. B must not take A's microphone, and must
// not delete a broken file that may be A's only record, unless forced.
TEST_F(Adozione, ABrokenJournalDoesNotHandOverTheMicsOfALiveGuard) {
  struct Caso {
    const char* rotto;         // the broken file's name
    bool forza;
    int adottate;              // what B takes
    V restano;                 // journal files after B's adoption
  };
  const std::vector<Caso> casi = {
      // A dead process's broken file still goes, but A's readable journal
      // names the microphone: B leaves it to A.
      {"diario-123.json", false, 0, V{"diario-900002.json"}},
      // A's own journal broken on disk: left alone, A still holds it.
      {"diario-900002.json", false, 0, V{"diario-900002.json"}},
      // --forza takes everything, as before.
      {"diario-123.json", true, 1, V{"diario-900003.json"}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::string(c.rotto) + (c.forza ? " --forza" : ""));
    BancoInMemoria banco(prove::macDiElvio(), 900002);
    banco.processi.elenco[900002] = {piattaforma::Esistenza::kEsiste, "/opt/z/zittofono"};
    ASSERT_EQ(banco.muto.muta(), std::nullopt);
    ASSERT_TRUE(banco.MutoDavvero(kUidMicInterno));
    banco.disco.Metti(std::string("/diari/") + c.rotto, "{rotto");
    Diari diari(prove::kCartella, 900003, banco.disco, banco.processi, banco.orologio);
    Muto b(banco.hal, diari, banco.orologio);
    EXPECT_EQ(b.adottaDiari(c.forza), c.adottate);
    EXPECT_EQ(banco.FileDiario(), c.restano);
    EXPECT_EQ(b.giro(), std::nullopt);
    EXPECT_EQ(banco.MutoDavvero(kUidMicInterno), !c.forza) << "A's microphone unmuted by B";
  }
}

// Temporary files of writes a kill cut short: gone at the next start unless
// a live guard may still rename its own.
TEST_F(Adozione, TemporaryFilesOfDeadProcessesAreRemoved) {
  a.processi.elenco[900004] = {piattaforma::Esistenza::kEsiste, "/opt/z/zittofono"};
  a.processi.elenco[900005] = {piattaforma::Esistenza::kEsiste, "/usr/bin/altro"};
  for (const char* n : {".diario-900001.tmp", ".diario-900003.tmp", ".diario-900004.tmp",
                        ".diario-900005.tmp", ".diario-x.tmp"}) {
    a.disco.Metti(std::string("/diari/") + n, "{mezzo");
  }
  EXPECT_EQ(b().adottaDiari(false), 0);
  std::vector<std::string> restano =
      a.disco.Elenca(prove::kCartella).value_or(std::vector<std::string>{});
  std::sort(restano.begin(), restano.end());
  // The live guard's, and a name that is not one of ours.
  EXPECT_EQ(restano, (V{".diario-900004.tmp", ".diario-x.tmp"}));
}

}  // namespace
}  // namespace zittofono
