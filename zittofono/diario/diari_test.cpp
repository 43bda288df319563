/*
 * Tests the journal store, mostly on an in-memory disk with a fake process table and a manual
 * clock, and twice on a real temporary folder. The fixture opens a store for pid 900001 whose
 * diagnostic lines are collected in `avvisi` rather than printed. The write tests check the exact
 * text, the file mode, the order of disk calls, and that each injected failure or simulated crash
 * leaves a whole file. The reading tests check which other journals altrui adopts, skips, deletes
 * or reports as broken, and the codec tests check which texts decode.
 */
#include "diario/diari.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "prove/disco_in_memoria.h"
#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::CartellaTemporanea;
using prove::kCartella;

// "BuiltInMicrophoneDevice" sorts before "USB", and the USB name contains "/", so the encoded text
// shows both the uid sorting and the "\/" escaping.
const VoceDiario kVoceMicInterno{prove::kUidMicInterno, "Microfono MacBook Air", {0}};
const VoceDiario kVoceMicUsb{"USB", "Mic USB/2", {1, 2}};

class DiariInMemoria : public testing::Test {
 protected:
  // Returned by value although Diari cannot be copied; this works because the prvalue initializes
  // `diari` directly.
  Diari Apri(std::int32_t pid) {
    return Diari(kCartella, pid, disco, processi, orologio,
                 [this](const std::string& riga) { avvisi.push_back(riga); });
  }
  std::vector<std::string> nomi() {
    return disco.Elenca(kCartella).value_or(std::vector<std::string>{});
  }
  // Marks `pid` as existing and running the executable at `percorso`; the tests below rely on that
  // path deciding whether the process counts as an instance of this program.
  void vivo(std::int32_t pid, std::string percorso) {
    processi.elenco[pid] = {piattaforma::Esistenza::kEsiste, std::move(percorso)};
  }

  DiscoInMemoria disco;
  piattaforma::ProcessiFinti processi;
  piattaforma::OrologioManuale orologio{1.0};
  std::vector<std::string> avvisi;
  // Declared after the fakes it refers to, so it is constructed after them and destroyed before
  // them.
  Diari diari = Apri(900001);
};

TEST_F(DiariInMemoria, WritesSortedCompactAndPrivate) {
  ASSERT_TRUE(diari.scrivi({kVoceMicUsb, kVoceMicInterno}));  // given in descending uid order
  // The entries come out in uid order whatever order scrivi was given, with no spaces and no
  // trailing newline.
  EXPECT_EQ(disco.Contenuto("/diari/diario-900001.json").value_or(""),
            R"({"aggiornato":"2025-12-12T12:00:00Z","pid":900001,"voci":[)"
            R"({"elementi":[0],"nome":"Microfono MacBook Air","uid":"BuiltInMicrophoneDevice"},)"
            R"({"elementi":[1,2],"nome":"Mic USB\/2","uid":"USB"}]})");
  EXPECT_EQ(disco.Permessi("/diari/diario-900001.json"), 0600u);
  EXPECT_EQ(nomi(), std::vector<std::string>{"diario-900001.json"});  // no temporary left
  // The crash-safe sequence, in this order.
  EXPECT_EQ(disco.ordine,
            (std::vector<std::string>{"creaCartelle", "apri", "scrivi", "sincronizza", "chiudi",
                                      "rinomina", "sincronizzaCartella"}));
  EXPECT_EQ(diari.mio(), std::filesystem::path("/diari/diario-900001.json"));
}

// With no file yet, Rimuovi reports ENOENT, so scrivi returns true before it reaches CreaCartelle;
// that is why no folder appears.
TEST_F(DiariInMemoria, EmptyListDeletesTheFileAndWithoutOneCreatesNoFolder) {
  EXPECT_TRUE(diari.scrivi({}));
  EXPECT_FALSE(disco.EsisteCartella(kCartella));
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  EXPECT_TRUE(diari.scrivi({}));
  EXPECT_TRUE(nomi().empty());
  // The deletion is made durable too.
  EXPECT_EQ(disco.ordine.back(), "sincronizzaCartella");
  EXPECT_EQ(disco.ordine[disco.ordine.size() - 2], "rimuovi");
}

// With writes broken, both a replacement and a deletion must fail and leave the file byte for byte
// as it was.
TEST_F(DiariInMemoria, FailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  const std::string prima = *disco.Contenuto(diari.mio());
  prove::GuastaScritture(disco, true);
  EXPECT_FALSE(diari.scrivi({kVoceMicInterno, kVoceMicUsb}));
  EXPECT_FALSE(diari.scrivi({}));
  EXPECT_EQ(disco.Contenuto(diari.mio()), prima);
}

// `guasta` switches on exactly one failure of the in-memory disk; `riesce` is what scrivi must
// then return.
struct CasoGuasto {
  const char* nome;
  void (*guasta)(DiscoInMemoria::Guasti&);
  bool riesce;
};

// Each case breaks one step of the sequence checked in WritesSortedCompactAndPrivate; only the
// folder fsync comes after the rename, so only that one still succeeds.
const CasoGuasto kGuasti[] = {
    {"folder", [](auto& g) { g.creaCartelle = true; }, false},
    {"open", [](auto& g) { g.apri = true; }, false},
    {"short_write", [](auto& g) { g.scritturaCorta = true; }, false},
    {"fsync", [](auto& g) { g.sincronizza = true; }, false},
    {"rename", [](auto& g) { g.rinomina = true; }, false},
    // The old or the new file is complete either way: still a success.
    {"folder_fsync", [](auto& g) { g.sincronizzaCartella = true; }, true},
};

class DiariGuasto : public DiariInMemoria, public testing::WithParamInterface<CasoGuasto> {};

TEST_P(DiariGuasto, TheOldFileStaysWhole) {
  // The failure is armed only after a successful write, so there is an old file to protect.
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  const std::string prima = *disco.Contenuto(diari.mio());
  GetParam().guasta(disco.guasti);
  EXPECT_EQ(diari.scrivi({kVoceMicInterno, kVoceMicUsb}), GetParam().riesce);
  if (!GetParam().riesce) {
    EXPECT_EQ(disco.Contenuto(diari.mio()), prima);
    EXPECT_EQ(nomi(), std::vector<std::string>{"diario-900001.json"});  // temporary removed
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiariGuasto, testing::ValuesIn(kGuasti),
                         [](const auto& info) { return std::string(info.param.nome); });

// The store passes its whole line to the injected avviso, prefix included, followed by the disk's
// description of the failure.
TEST_F(DiariInMemoria, FolderThatCannotBeCreatedIsReported) {
  disco.guasti.creaCartelle = true;
  EXPECT_FALSE(diari.scrivi({kVoceMicInterno}));
  EXPECT_EQ(avvisi, std::vector<std::string>{
                        "[zittofono] cartella del diario non creata: Permission denied"});
}

// Unlike ENOENT, a real removal failure makes scrivi({}) false; cancella counts ENOENT as success,
// so a second call on the gone file is still true.
TEST_F(DiariInMemoria, FailedDeletionIsAnError) {
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  disco.guasti.rimuovi = true;
  EXPECT_FALSE(diari.scrivi({}));
  EXPECT_FALSE(diari.cancella(diari.mio()));
  disco.guasti.rimuovi = false;
  EXPECT_TRUE(diari.cancella(diari.mio()));
  EXPECT_TRUE(diari.cancella(diari.mio()));  // already gone: still true
}

// A crash at any instant of a write leaves the previous or the new file,
// complete: never a mix, never nothing when there was something.
TEST_F(DiariInMemoria, ACrashAtAnyInstantLeavesAWholeFile) {
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  const std::string vecchio = *disco.Contenuto(diari.mio());
  int istanti = 0;
  std::set<std::string> visti;
  // Runs after each disk call and checks the own file as a crash at that instant would leave it,
  // dropping whatever was not synced.
  disco.dopoOperazione = [&] {
    ++istanti;
    const std::optional<std::string> resta = disco.DopoCrash()->Contenuto(diari.mio());
    ASSERT_TRUE(resta.has_value()) << "instant " << istanti;
    ASSERT_TRUE(DecodificaDiario(*resta).has_value()) << *resta;
    visti.insert(*resta);
  };
  orologio.secondiUnix += 60;  // a new timestamp makes the new text differ
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno, kVoceMicUsb}));
  const std::string nuovo = *disco.Contenuto(diari.mio());
  EXPECT_EQ(visti, (std::set<std::string>{vecchio, nuovo}));
  // At least six observed instants show that the check ran through the sequence instead of never
  // running.
  EXPECT_GE(istanti, 6);
}

// No earlier file exists, so absence before the rename is allowed; after scrivi returns, the file
// must survive a crash, which needs the folder fsync.
TEST_F(DiariInMemoria, FirstFileAfterACrashIsAbsentOrWhole) {
  disco.dopoOperazione = [&] {
    const std::optional<std::string> resta = disco.DopoCrash()->Contenuto(diari.mio());
    if (resta) {
      ASSERT_TRUE(DecodificaDiario(*resta).has_value()) << *resta;
    }
  };
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));
  EXPECT_TRUE(disco.DopoCrash()->Contenuto(diari.mio()).has_value());  // durable on return
}

// --- Other processes' journals ----------------------------------------------

std::string DiarioDi(std::int32_t pid, const std::vector<VoceDiario>& voci) {
  // A fixed timestamp makes equal pids and entries give equal texts, which the comparison at the
  // end of APredecessorWithOurPidIsAdopted relies on.
  return CodificaDiario(Diario{pid, "2025-01-01T00:00:00Z", voci}).value();
}

// Traced: diario-7 carries pid 8, a live instance, so its uids go to diVivi and it is skipped. Pid
// 9 runs another program, so its journal is adopted. Files 10 to 12 fail to decode. The .tmp names
// pid 13, which is not marked alive, so it is deleted rather than listed.
TEST_F(DiariInMemoria, OtherJournalsAreReadSkippedOrListedAsBroken) {
  ASSERT_TRUE(diari.scrivi({kVoceMicInterno}));  // our own
  disco.Metti("/diari/diario-7.json", DiarioDi(8, {kVoceMicUsb}));   // judged by pid 8
  disco.Metti("/diari/diario-9.json", DiarioDi(9, {kVoceMicInterno}));
  disco.Metti("/diari/diario-10.json", "{");                  // broken
  disco.Metti("/diari/diario-11.json", R"({"pid":11,"voci":[]})");  // a key missing
  disco.Metti("/diari/diario-12.json", R"({"aggiornato":"x","pid":"12","voci":[]})");
  disco.Metti("/diari/.diario-13.tmp", "{");  // not journal names
  disco.Metti("/diari/diario-14.txt", "{");
  disco.Metti("/diari/altro.json", "{");
  vivo(7, "/Applications/Zimbrano/zittofono");  // the name's pid is alive: irrelevant
  vivo(8, "/Applications/Zimbrano/zittofono");  // the content's pid is a live instance
  vivo(9, "/usr/bin/vim");                      // alive but another program

  const DiariAltrui senzaVivi = diari.altrui(false);
  // Names compare as strings, so "diario-10", "-11" and "-12" sort before "diario-7" and
  // "diario-9"; that gives the order of `rotti`.
  ASSERT_EQ(senzaVivi.letti.size(), 1u);
  EXPECT_EQ(senzaVivi.letti[0].first, std::filesystem::path("/diari/diario-9.json"));
  EXPECT_EQ(senzaVivi.letti[0].second.voci, std::vector<VoceDiario>{kVoceMicInterno});
  EXPECT_EQ(senzaVivi.rotti,
            (std::vector<std::filesystem::path>{"/diari/diario-10.json", "/diari/diario-11.json",
                                                "/diari/diario-12.json"}));

  const DiariAltrui conVivi = diari.altrui(true);
  // With live instances included, pid 8's journal comes first because "diario-7.json" sorts before
  // "diario-9.json".
  ASSERT_EQ(conVivi.letti.size(), 2u);
  EXPECT_EQ(conVivi.letti[0].second.pid, 8);
  EXPECT_EQ(conVivi.letti[0].second.voci, std::vector<VoceDiario>{kVoceMicUsb});
  EXPECT_EQ(conVivi.rotti.size(), 3u);
}

// The own name exists but this store has not written it, so altrui moves it aside. "-precedente-1"
// is taken, so n reaches 2. It is adopted even though pid 900001 is alive, because a journal
// carrying the own pid is never treated as a live guard's.
TEST_F(DiariInMemoria, APredecessorWithOurPidIsAdopted) {
  // Pids repeat after a restart: this file was left by another process.
  disco.Metti("/diari/diario-900001.json", DiarioDi(900001, {kVoceMicInterno}));
  disco.Metti("/diari/diario-900001-precedente-1.json", DiarioDi(900001, {kVoceMicUsb}));
  vivo(900001, "/Applications/Zimbrano/zittofono");  // that is us, alive

  const DiariAltrui trovati = diari.altrui(false);
  ASSERT_EQ(trovati.letti.size(), 2u);
  EXPECT_EQ(trovati.letti[0].first,
            std::filesystem::path("/diari/diario-900001-precedente-1.json"));
  EXPECT_EQ(trovati.letti[1].first,
            std::filesystem::path("/diari/diario-900001-precedente-2.json"));
  EXPECT_EQ(trovati.letti[1].second.voci, std::vector<VoceDiario>{kVoceMicInterno});
  // Our own first write can no longer replace what the predecessor muted.
  ASSERT_TRUE(diari.scrivi({kVoceMicUsb}));
  EXPECT_EQ(disco.Contenuto("/diari/diario-900001-precedente-2.json"),
            DiarioDi(900001, {kVoceMicInterno}));
  // Once we wrote it, the own file is ours and never listed.
  EXPECT_EQ(diari.altrui(true).letti.size(), 2u);
}

// The folder was never created, so Elenca is absent and altrui returns empty lists.
TEST_F(DiariInMemoria, MissingFolderIsNotAnError) {
  const DiariAltrui trovati = diari.altrui(true);
  EXPECT_TRUE(trovati.letti.empty());
  EXPECT_TRUE(trovati.rotti.empty());
}

struct CasoDecodifica {
  const char* nome;
  const char* testo;
  bool valido;
};

// A negative pid only has to stay above the int32 minimum. 2147483648 is one past INT32_MAX, and
// 1.5 is not an integer, so both fail.
const CasoDecodifica kDecodifiche[] = {
    {"minimal", R"({"aggiornato":"","pid":-3,"voci":[]})", true},
    {"extra_keys", R"({"aggiornato":"","pid":1,"voci":[],"altro":1})", true},
    {"pid_beyond_32_bits", R"({"aggiornato":"","pid":2147483648,"voci":[]})", false},
    {"decimal_pid", R"({"aggiornato":"","pid":1.5,"voci":[]})", false},
    {"entry_without_name", R"({"aggiornato":"","pid":1,"voci":[{"uid":"a","elementi":[]}]})", false},
    {"negative_element",
     R"({"aggiornato":"","pid":1,"voci":[{"uid":"a","nome":"a","elementi":[-1]}]})", false},
    {"list_not_object", "[]", false},
    {"empty", "", false},
};

class DiarioDecodificato : public testing::TestWithParam<CasoDecodifica> {};

TEST_P(DiarioDecodificato, AcceptsOnlyWholeJournals) {
  EXPECT_EQ(DecodificaDiario(GetParam().testo).has_value(), GetParam().valido);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiarioDecodificato, testing::ValuesIn(kDecodifiche),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(CodificaDiario, RoundTripsAndRefusesTextThatIsNotUTF8) {
  // The negative pid goes through the signed branch of DecodificaDiario. The uid in the second
  // journal is named as not valid UTF-8, so CodificaDiario gives nothing.
  const Diario d{-5, "2025-12-12T12:00:00Z", {kVoceMicInterno, kVoceMicUsb}};
  EXPECT_EQ(DecodificaDiario(CodificaDiario(d).value()), d);
  EXPECT_FALSE(CodificaDiario(Diario{1, "", {{"x", "\xC3(", {0}}}}).has_value());
}

// --- On the real disk -------------------------------------------------------

TEST(DiariSuDisco, WritesReadsAndDeletes) {
  CartellaTemporanea tmp;
  // Two missing levels, so CreaCartelle must create parents too.
  const std::filesystem::path cartella = tmp.Percorso() / "a" / "b";
  Diari mio(cartella, 900001);
  ASSERT_TRUE(mio.scrivi({kVoceMicInterno}));
  struct stat st {};
  ASSERT_EQ(::stat(mio.mio().c_str(), &st), 0);
  // fchmod after opening makes the mode exactly 0600 whatever the process umask is.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Exactly one entry shows that the temporary file was renamed away.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cartella),
                          std::filesystem::directory_iterator()),
            1);
  const std::string testo = prove::LeggiFile(mio.mio());
  EXPECT_EQ(testo.back(), '}');  // no trailing newline

  Diari altro(cartella, 900002);
  const DiariAltrui trovati = altro.altrui(false);  // 900001 is not a live instance
  ASSERT_EQ(trovati.letti.size(), 1u);
  EXPECT_EQ(trovati.letti[0].second.voci, std::vector<VoceDiario>{kVoceMicInterno});
  // A store with another pid may delete the file, and then the owner's scrivi({}) still returns
  // true through ENOENT.
  EXPECT_TRUE(altro.cancella(trovati.letti[0].first));
  EXPECT_FALSE(std::filesystem::exists(mio.mio()));
  EXPECT_TRUE(mio.scrivi({}));
}

// A regular file in the path makes directory creation fail. Only the prefix is compared, since the
// system's description of the error can vary.
TEST(DiariSuDisco, FolderOverAFileIsNotCreated) {
  CartellaTemporanea tmp;
  prove::ScriviFile(tmp.Percorso() / "file", "x");
  std::vector<std::string> avvisi;
  Diari d(tmp.Percorso() / "file" / "sotto", 1, DiscoReale(), piattaforma::ProcessiDiSistema(),
          piattaforma::OrologioDiSistema(), [&](const std::string& r) { avvisi.push_back(r); });
  EXPECT_FALSE(d.scrivi({kVoceMicInterno}));
  ASSERT_EQ(avvisi.size(), 1u);
  EXPECT_EQ(avvisi[0].rfind("[zittofono] cartella del diario non creata: ", 0), 0u);
}

}  // namespace
}  // namespace zittofono
