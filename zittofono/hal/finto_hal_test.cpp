/*
 * Tests FintoHal, first in memory and then backed by a file. The in-memory tests check how each
 * record D becomes a Dispositivo, how imposta, leggi and muto pick a record, and the hook that
 * runs before each command. The file tests use a fixture that owns a temporary folder and collects
 * warning lines through the Avviso callback instead of stderr. They check the reload before every
 * operation, the sorted save that leaves out absent optional keys, that the last good list is kept
 * with one warning per failed load, and that an unreadable file is never overwritten. A final test
 * checks that the encoder and decoder round-trip a list.
 */
#include "hal/finto_hal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::CartellaTemporanea;
using prove::LeggiFile;
using prove::ScriviFile;

// --- In memory -------------------------------------------------------------

struct CasoElenco {
  const char* nome;
  FintoHal::D d;
  // Whether dispositivi lists the record at all; when false, the test returns after the size check
  // and the remaining expectations are not compared.
  bool elencato;
  bool vero;
  std::optional<bool> muto;
  bool daAltri;
};

// Each record starts from the defaults of D, so only the named fields differ. For example,
// unknown_idle keeps vero at its default true, but ignoto = true turns the listed device into vero
// false while nobody listens.
const CasoElenco kCasiElenco[] = {
    // An unknown transport overrides "vero": out while idle...
    {"unknown_idle", {.uid = "X", .nome = "x", .ignoto = true}, true, false, false, false},
    // ...real while listened to (and listened to by others by default).
    {"unknown_listened_to", {.uid = "X", .nome = "x", .inAscolto = true, .ignoto = true},
     true, true, false, true},
    {"unknown_false_like_known", {.uid = "X", .nome = "x", .vero = false, .ignoto = false},
     true, false, false, false},
    // Without elements the mute is unknown, whatever the record says.
    {"no_elements", {.uid = "X", .nome = "x", .elementi = std::nullopt, .muto = true},
     true, true, std::nullopt, false},
    {"muted", {.uid = "X", .nome = "x", .muto = true}, true, true, true, false},
    // Listening by others defaults to listening, and can differ.
    {"listened_to_only_by_the_app", {.uid = "X", .nome = "x", .inAscolto = true,
                          .inAscoltoDaAltri = false}, true, true, false, false},
    {"unplugged", {.uid = "X", .nome = "x", .presente = false}, false, true, false, false},
};

class FintoHalElenco : public testing::TestWithParam<CasoElenco> {};

// Builds a fake Mac holding just the case's record and compares the single listed device, if any,
// with the expected values. Elements and name must pass through unchanged.
TEST_P(FintoHalElenco, TurnsEachRecordIntoADevice) {
  const CasoElenco& c = GetParam();
  FintoHal mac(std::vector<FintoHal::D>{c.d});
  const std::vector<Dispositivo> lista = mac.dispositivi();
  ASSERT_EQ(lista.size(), c.elencato ? 1u : 0u);
  if (!c.elencato) return;
  EXPECT_EQ(lista[0].vero, c.vero);
  EXPECT_EQ(lista[0].muto, c.muto);
  EXPECT_EQ(lista[0].inAscoltoDaAltri, c.daAltri);
  EXPECT_EQ(lista[0].elementi, c.d.elementi);
  EXPECT_EQ(lista[0].nome, c.d.nome);
}

INSTANTIATE_TEST_SUITE_P(Cases, FintoHalElenco, testing::ValuesIn(kCasiElenco),
                         [](const auto& info) { return std::string(info.param.nome); });

// Four records cover a normal device, one without elements, one that ignores commands and one that
// is unplugged. The fake does not look at element lists: muting A with {7} and reading it with {}
// still reads true.
TEST(FintoHal, SetsAndReadsBackTheMute) {
  FintoHal mac(std::vector<FintoHal::D>{{.uid = "A", .nome = "a"},
                {.uid = "NOEL", .nome = "senza", .elementi = std::nullopt},
                {.uid = "SORDO", .nome = "sordo", .obbedisce = false},
                {.uid = "VIA", .nome = "via", .muto = true, .presente = false}});
  EXPECT_TRUE(mac.imposta("A", {7}, true));  // elements are not looked at
  EXPECT_EQ(mac.leggi("A", {}), true);
  EXPECT_FALSE(mac.imposta("NOEL", {0}, true));
  EXPECT_EQ(mac.leggi("NOEL", {0}), std::nullopt);
  EXPECT_TRUE(mac.imposta("SORDO", {0}, true));  // accepted, ignored
  EXPECT_EQ(mac.leggi("SORDO", {0}), false);
  EXPECT_FALSE(mac.imposta("VIA", {0}, false));  // unplugged: invisible...
  EXPECT_EQ(mac.leggi("VIA", {0}), std::nullopt);
  EXPECT_EQ(mac.muto("VIA"), true);  // ...but keeps its state
  // An unknown uid is refused by imposta and absent to the muto accessor.
  EXPECT_FALSE(mac.imposta("NESSUNO", {0}, true));
  EXPECT_EQ(mac.muto("NESSUNO"), std::nullopt);
}

// imposta and leggi take the first plugged-in record with the uid, while muto takes the first
// record of any kind. Here that splits them: leggi and imposta act on "primo" at index 1, and
// muto("A") reads index 0.
TEST(FintoHal, OfTwoRecordsWithOneUidTheFirstPresentWins) {
  FintoHal mac(std::vector<FintoHal::D>{
      {.uid = "A", .nome = "scollegato", .presente = false},
      {.uid = "A", .nome = "primo"},
      {.uid = "A", .nome = "secondo", .muto = true}});
  EXPECT_EQ(mac.leggi("A", {0}), false);
  EXPECT_TRUE(mac.imposta("A", {0}, true));
  // Only the first present record changed; the unplugged one at index 0 keeps muto false.
  EXPECT_FALSE(mac.lista[0].muto);
  EXPECT_TRUE(mac.lista[1].muto);
  EXPECT_EQ(mac.muto("A"), false);  // the accessor takes the first, plugged in or not
}

// The hook runs before the uid is looked up, so a command for an unknown device is also recorded,
// in call order.
TEST(FintoHal, TheBeforeSetHookSeesEveryCommand) {
  FintoHal mac(std::vector<FintoHal::D>{{.uid = "A", .nome = "a"}});
  std::vector<std::string> visti;
  mac.primaDiImpostare = [&](const std::string& uid, bool muto) {
    visti.push_back(uid + (muto ? "+" : "-"));
  };
  (void)mac.imposta("A", {0}, true);
  (void)mac.imposta("B", {0}, false);  // also for unknown devices
  EXPECT_EQ(visti, (std::vector<std::string>{"A+", "B-"}));
}

// --- Backed by a file ------------------------------------------------------

class FintoHalSuFile : public testing::Test {
 protected:
  std::filesystem::path file() const { return cartella.Percorso() / "mac.json"; }
  // Each call builds a new FintoHal on the same file, which loads it once at construction.
  FintoHal apri() {
    return FintoHal(file(), [this](const std::string& riga) { avvisi.push_back(riga); });
  }
  CartellaTemporanea cartella;
  std::vector<std::string> avvisi;
};

// The unknown key "sconosciuta" must be ignored. With no "elementi" key, the record loads with
// elementi absent.
constexpr const char* kUnMic =
    R"([{"uid":"M","nome":"Mic","vero":true,"muto":false,"predefinito":true,)"
    R"("inAscolto":false,"presente":true,"obbedisce":true,"sconosciuta":1}])";

TEST_F(FintoHalSuFile, LoadsAndSavesSortedWithoutAbsentOptionalFields) {
  ScriviFile(file(), kUnMic);
  FintoHal mac = apri();
  ASSERT_EQ(mac.lista.size(), 1u);
  EXPECT_EQ(mac.lista[0].elementi, std::nullopt);  // missing = absent
  EXPECT_EQ(mac.dispositivi()[0].muto, std::nullopt);

  // Give it elements from outside, then mute through the layer.
  ScriviFile(file(), R"([{"uid":"M","nome":"Mic/1","vero":true,"muto":false,)"
                     R"("predefinito":true,"inAscolto":false,"presente":true,)"
                     R"("obbedisce":true,"elementi":[0],"ignoto":null}])");
  // imposta reloads before acting, so the saved file carries the outside name "Mic/1" and elements
  // [0]. The null "ignoto" becomes absent and is left out. Keys come out sorted, and the slash is
  // written escaped, as the expected text shows.
  EXPECT_TRUE(mac.imposta("M", {0}, true));
  const std::string salvato = LeggiFile(file());
  EXPECT_EQ(salvato,
            "[\n  {\n    \"elementi\": [\n      0\n    ],\n    \"inAscolto\": false,\n"
            "    \"muto\": true,\n    \"nome\": \"Mic\\/1\",\n    \"obbedisce\": true,\n"
            "    \"predefinito\": true,\n    \"presente\": true,\n    \"uid\": \"M\",\n"
            "    \"vero\": true\n  }\n]\n");
  // Both loads succeeded, so no warning was produced.
  EXPECT_TRUE(avvisi.empty());
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cartella.Percorso()),
                          std::filesystem::directory_iterator()),
            1);
}

// The file is rewritten between two calls. Because every call reloads, dispositivi and muto both
// see the device gone.
TEST_F(FintoHalSuFile, ReloadsBeforeEveryOperation) {
  ScriviFile(file(), kUnMic);
  FintoHal mac = apri();
  EXPECT_EQ(mac.dispositivi().size(), 1u);
  ScriviFile(file(), "[]");  // unplugged from outside
  EXPECT_TRUE(mac.dispositivi().empty());
  EXPECT_EQ(mac.muto("M"), std::nullopt);
}

struct CasoRotto {
  const char* nome;
  // A null text makes the test delete the file and write nothing in its place.
  const char* testo;  // nullptr: no file at all
};

// Each text fails to decode for a different reason: a missing file, bad syntax, a top-level object
// instead of an array, a missing required key, a wrong value type, and elements outside the
// unsigned 32-bit range on either side.
const CasoRotto kFileRotti[] = {
    {"file_missing", nullptr},
    {"not_json", "{rotto"},
    {"not_a_list", R"({"uid":"M"})"},
    {"presente_missing",
     R"([{"uid":"M","nome":"Mic","vero":true,"muto":false,"predefinito":true,)"
     R"("inAscolto":false,"obbedisce":true}])"},
    {"wrong_type",
     R"([{"uid":"M","nome":"Mic","vero":"sì","muto":false,"predefinito":true,)"
     R"("inAscolto":false,"presente":true,"obbedisce":true}])"},
    {"negative_element",
     R"([{"uid":"M","nome":"Mic","vero":true,"muto":false,"predefinito":true,)"
     R"("inAscolto":false,"presente":true,"obbedisce":true,"elementi":[-1]}])"},
    {"element_beyond_32_bits",
     R"([{"uid":"M","nome":"Mic","vero":true,"muto":false,"predefinito":true,)"
     R"("inAscolto":false,"presente":true,"obbedisce":true,"elementi":[4294967296]}])"},
};

class FintoHalFileRotto : public FintoHalSuFile,
                          public testing::WithParamInterface<CasoRotto> {};

// The first load is good, so the list holds M. The broken state is then set up, and the warnings
// are cleared so that only the next load's lines are counted.
TEST_P(FintoHalFileRotto, KeepsTheLastGoodListAndSaysSo) {
  ScriviFile(file(), kUnMic);
  FintoHal mac = apri();
  std::filesystem::remove(file());
  if (GetParam().testo != nullptr) ScriviFile(file(), GetParam().testo);
  avvisi.clear();

  const std::vector<Dispositivo> lista = mac.dispositivi();
  ASSERT_EQ(lista.size(), 1u);  // the last good list stays
  EXPECT_EQ(lista[0].uid, "M");
  ASSERT_EQ(avvisi.size(), 1u);
  const std::string inizio = "[zittofono] Mac finto illeggibile (" + file().string() + "): ";
  // rfind with position 0 is true only when the warning starts with the expected prefix.
  EXPECT_EQ(avvisi[0].rfind(inizio, 0), 0u) << avvisi[0];
  EXPECT_GT(avvisi[0].size(), inizio.size());  // with a reason
  (void)mac.leggi("M", {0});  // once per failing load
  // A second failing reload adds a second warning line; warnings are not deduplicated.
  EXPECT_EQ(avvisi.size(), 2u);
}

TEST_F(FintoHalSuFile, AnUnreadableFileIsNotOverwritten) {
  ScriviFile(file(), R"([{"uid":"M","nome":"Mic","vero":true,"muto":false,"predefinito":true,)"
                     R"("inAscolto":false,"presente":true,"obbedisce":true,"elementi":[0]}])");
  FintoHal mac = apri();
  const std::string aMeta = R"([{"uid":"M","nome":"Mic nuovo","vero":tr)";
  ScriviFile(file(), aMeta);  // someone is still writing it
  // The reload fails, so the mute goes into the in-memory list and the save is skipped.
  EXPECT_TRUE(mac.imposta("M", {0}, true));
  EXPECT_EQ(LeggiFile(file()), aMeta);  // not replaced by the stale list
  // leggi reloads again and fails again, so it answers from the in-memory change.
  EXPECT_EQ(mac.leggi("M", {0}), true);  // the change lives in memory
  std::filesystem::remove(file());
  ScriviFile(file(), R"([{"uid":"M","nome":"Mic nuovo","vero":true,"muto":false,)"
                     R"("predefinito":true,"inAscolto":false,"presente":true,"obbedisce":true,)"
                     R"("elementi":[0]}])");
  // The readable file replaces the in-memory list, name and muto included. Once it reads, imposta
  // saves again.
  EXPECT_EQ(mac.dispositivi().at(0).nome, "Mic nuovo");  // the fixed file wins
  EXPECT_TRUE(mac.imposta("M", {0}, true));
  EXPECT_NE(LeggiFile(file()).find("\"muto\": true"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, FintoHalFileRotto, testing::ValuesIn(kFileRotti),
                         [](const auto& info) { return std::string(info.param.nome); });

// The two records differ from the defaults in every optional field, including absent elements. The
// comparison relies on the defaulted operator== of D.
TEST(MacFintoFormato, RoundTrips) {
  const std::vector<FintoHal::D> lista = {
      {.uid = "A", .nome = "a", .elementi = std::vector<std::uint32_t>{1, 2}, .ignoto = true,
       .inAscoltoDaAltri = false},
      {.uid = "B", .nome = "b", .vero = false, .elementi = std::nullopt, .muto = true,
       .presente = false, .obbedisce = false}};
  const MacFintoDecodificato letto = DecodificaMacFinto(CodificaMacFinto(lista));
  ASSERT_TRUE(letto.lista.has_value()) << letto.errore;
  EXPECT_EQ(*letto.lista, lista);
}

}  // namespace
}  // namespace zittofono
