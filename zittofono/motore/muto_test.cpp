// The mute operation and the procedures it shares with the round.
#include <nlohmann/json.hpp>

#include "motore/muto.h"

#include <gtest/gtest.h>

#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;
using prove::kUidMicInterno;
using V = std::vector<std::string>;


// Success path: muta returns nullopt, mutes only the built-in mic, leaves the virtual device
// alone, records the mic as ours and opens this instance's journal.
TEST(Muta, MutesTheMicAndWritesTheJournalFirst) {
  BancoInMemoria b(prove::macDiElvio());
  // At the moment of each mute command, look at what a crash would leave.
  V diarioAlComando;
  // Runs before every HAL set command. For a mute it reads the journal as it would survive a crash
  // and requires the device's uid in it, so the journal must be durable before the hardware
  // changes. Unmute commands return early.
  b.mac.primaDiImpostare = [&](const std::string& uid, bool muto) {
    if (!muto) return;
    const auto durevole = b.disco.DopoCrash()->Contenuto(b.diari.mio());
    const auto diario = DecodificaDiario(durevole.value_or(""));
    ASSERT_TRUE(diario.has_value()) << "no durable journal when muting " << uid;
    bool nominato = false;
    for (const VoceDiario& v : diario->voci) nominato = nominato || v.uid == uid;
    EXPECT_TRUE(nominato) << uid;
    diarioAlComando.push_back(uid);
  };
  EXPECT_EQ(b.muto.muta(), std::nullopt);
  EXPECT_EQ(diarioAlComando, V{kUidMicInterno});
  EXPECT_TRUE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.MutoDavvero("ZOOMV"));  // the virtual device is never touched
  // Expected HAL traffic: one device listing, the set on the built-in mic, one read-back of that
  // mic, then a second device listing after the mute.
  EXPECT_EQ(b.hal.registro, (V{"dispositivi", "imposta BuiltInMicrophoneDevice 1",
                               "leggi BuiltInMicrophoneDevice", "dispositivi"}));
  EXPECT_EQ(b.UidNostri(), V{kUidMicInterno});
  EXPECT_TRUE(b.muto.voluto());
  // The journal is named after this instance, which the bench numbers 900001; the restore tests
  // plant other instances' journals under different numbers.
  EXPECT_EQ(b.FileDiario(), V{"diario-900001.json"});
  EXPECT_EQ(b.muto.stato()["muto"], true);
  // The baseline of the round is the state just after the mute.
  EXPECT_EQ(MutoPerProve(b.muto).mutiPrima().at(kUidMicInterno), true);
  EXPECT_EQ(MutoPerProve(b.muto).presentiPrima().count("IPHONE"), 1u);
}

// A second muta while already muted does nothing: with both logs cleared after the first call,
// neither the HAL nor the disk sees any operation.
TEST(Muta, AlreadyMutedTouchesNothing) {
  BancoInMemoria b(prove::macDiElvio());
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.hal.registro.clear();
  b.disco.ordine.clear();
  EXPECT_EQ(b.muto.muta(), std::nullopt);
  EXPECT_TRUE(b.hal.registro.empty());
  EXPECT_TRUE(b.disco.ordine.empty());
}

// One refusal case: nome becomes the test's suffix, mac the devices on the fake Mac, and motivo
// the exact text muta must return.
struct CasoRifiuto {
  const char* nome;
  std::vector<FintoHal::D> mac;
  const char* motivo;
};

// Built-in microphone with its default flag chosen, so another device in the case can be the
// default input.
FintoHal::D interno(bool predefinito) {
  FintoHal::D d = prove::MicInterno();
  d.predefinito = predefinito;
  return d;
}
// iPhone microphone with inAscolto set, giving a device that cannot be muted from the Mac and is
// in use.
FintoHal::D IPhoneInUso() {
  FintoHal::D d = prove::IPhone();
  d.inAscolto = true;
  return d;
}

// The reason names each blocking device, singular or plural to match the count. A device without
// mute blocks only while it is the default or in use, so an idle iPhone alone, an empty list or
// only the virtual device fall to the no-mutable reason.
const CasoRifiuto kRifiuti[] = {
    {"default_without_mute", {interno(false), prove::AirPods()},
     "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito"},
    {"two_one_default", {interno(false), prove::AirPods(), IPhoneInUso()},
     "«AirPods di Elvio», «Microfono di iPhone» non si possono mutare dal Mac e uno è il "
     "microfono predefinito"},
    {"one_in_use", {interno(true), IPhoneInUso()},
     "«Microfono di iPhone» non si può mutare dal Mac e un'app lo sta usando"},
    {"two_in_use", {interno(true), IPhoneInUso(),
                    {.uid = "X", .nome = "Cuffie", .elementi = std::nullopt, .inAscolto = true}},
     "«Microfono di iPhone», «Cuffie» non si possono mutare dal Mac e qualche app li sta "
     "usando"},
    // An interface of unknown transport counts while it is the default.
    {"unknown_default", {interno(false), {.uid = "IGNOTO", .nome = "Interfaccia senza trasporto",
                                             .elementi = std::nullopt, .predefinito = true,
                                             .ignoto = true}},
     "«Interfaccia senza trasporto» non si può mutare dal Mac ed è il microfono predefinito"},
    {"empty_list", {}, "nessun microfono di questo Mac ha il muto di sistema"},
    {"only_virtual", {prove::ZoomVirtuale()}, "nessun microfono di questo Mac ha il muto di sistema"},
    {"real_without_mute_idle", {prove::IPhone()},
     "nessun microfono di questo Mac ha il muto di sistema"},
};

class MutaRifiutata : public testing::TestWithParam<CasoRifiuto> {};

// Every refusal happens before any set command and before any disk operation, yet the device list
// was still read: ultimaLettura holds one entry per fake device.
TEST_P(MutaRifiutata, NothingIsMutedAndNoJournalWritten) {
  BancoInMemoria b(GetParam().mac);
  EXPECT_EQ(b.muto.muta(), std::optional<std::string>(GetParam().motivo));
  EXPECT_EQ(b.hal.Quante("imposta"), 0);
  EXPECT_TRUE(b.disco.ordine.empty());  // no journal written, no folder made
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_TRUE(b.muto.nostri().empty());
  EXPECT_EQ(MutoPerProve(b.muto).ultimaLettura().size(), GetParam().mac.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, MutaRifiutata, testing::ValuesIn(kRifiuti),
                         [](const auto& info) { return std::string(info.param.nome); });

// The built-in mic, muted from outside, is neither set nor counted as ours, but it is still read
// back once; only the USB mic gets a set command and joins nostri.
TEST(Muta, MutedFromOutsideIsNotOursButIsReadBack) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac[0].muto = true;
  mac.push_back(prove::MicUsb());
  BancoInMemoria b(mac);
  EXPECT_EQ(b.muto.muta(), std::nullopt);
  EXPECT_EQ(b.UidNostri(), V{"USB"});
  EXPECT_EQ(b.hal.Quante("imposta"), 1);
  EXPECT_EQ(b.hal.Quante("imposta BuiltInMicrophoneDevice"), 0);
  EXPECT_EQ(b.hal.Quante("leggi BuiltInMicrophoneDevice"), 1);  // part of the read-back
}

// An unwritable journal refuses the mute before the hardware is touched, records the journal error
// for the status and flags the journal to be rewritten on later rounds.
TEST(Muta, UnwritableJournalRefusesAndReportsTheError) {
  BancoInMemoria b(prove::macDiElvio());
  prove::GuastaScritture(b.disco, true);
  EXPECT_EQ(b.muto.muta(),
            std::optional<std::string>(
                "non riesco a scrivere il diario della protezione: senza, non muto"));
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_EQ(b.hal.Quante("imposta"), 0);
  EXPECT_TRUE(b.muto.nostri().empty());
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_EQ(b.muto.erroreDiario(),
            std::optional<std::string>("non riesco ad aggiornare il diario della protezione "
                                       "(cartella non scrivibile o disco pieno): riprovo a ogni "
                                       "giro"));
  EXPECT_TRUE(MutoPerProve(b.muto).diarioDaRiscrivere());
}

// USB is unplugged before riattiva, so it stays in nostri as pending; the refused mute must leave
// that entry in place instead of dropping it.
TEST(Muta, UnwritableJournalPutsBackThePreviousEntries) {
  // A pending device from an earlier unmute stays ours after the refusal.
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac.push_back(prove::MicUsb());
  BancoInMemoria b(mac);
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto("USB").presente = false;
  b.muto.riattiva();
  ASSERT_EQ(b.UidNostri(), V{"USB"});
  prove::GuastaScritture(b.disco, true);
  EXPECT_NE(b.muto.muta(), std::nullopt);
  EXPECT_EQ(b.UidNostri(), V{"USB"});
}

// A two-channel device keeps elements 1 and 2 together through nostri, the set command, the
// read-back and the journal entry.
TEST(Muta, TwoChannelsGoToTheJournalTheCommandAndTheReadBack) {
  BancoInMemoria b({prove::MicStereo()});
  EXPECT_EQ(b.muto.muta(), std::nullopt);
  const std::vector<std::uint32_t> canali{1, 2};
  EXPECT_EQ(b.muto.nostri().at("STEREO").elementi, canali);
  EXPECT_EQ(b.hal.elementiImpostati.at("STEREO"), canali);
  EXPECT_EQ(b.hal.elementiLetti.at("STEREO"), canali);
  const auto diario = DecodificaDiario(b.disco.Contenuto(b.diari.mio()).value_or(""));
  ASSERT_TRUE(diario.has_value());
  EXPECT_EQ(diario->voci.at(0).elementi, canali);
}

// The USB mic ignores the command, so muta undoes the whole mute: the built-in mic is unmuted
// again, wish and status say not muted, the journal file is removed and, since the built-in obeys,
// nothing stays blocked.
TEST(Muta, OneDeviceThatDoesNotObeyUnmutesEverything) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  FintoHal::D usb = prove::MicUsb();
  usb.obbedisce = false;
  mac.push_back(usb);
  BancoInMemoria b(mac);
  EXPECT_EQ(b.muto.muta(), std::optional<std::string>(
                               "«Mic USB» non risulta muto dopo il comando: ho riattivato tutto"));
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_EQ(b.muto.stato()["muto"], false);
  EXPECT_TRUE(b.FileDiario().empty());
  EXPECT_TRUE(b.muto.bloccati().empty());
  // The stubborn device: 6 reads, 5 pauses of 50 ms, during the mute's read-back.
  const std::vector<std::int64_t> cinquePause(5, 50'000'000);
  ASSERT_GE(b.orologio.dormite.size(), 5u);
  EXPECT_EQ(std::vector<std::int64_t>(b.orologio.dormite.begin(), b.orologio.dormite.begin() + 5),
            cinquePause);
  // Counts USB reads in the log up to its first unmute command, separating the mute's read-back
  // from the rollback that follows.
  int letture = 0;
  for (const std::string& r : b.hal.registro) {
    if (r.rfind("imposta USB 0", 0) == 0) break;  // the unmute starts here
    letture += r == "leggi USB" ? 1 : 0;
  }
  EXPECT_EQ(letture, 6);
}

// --- The read-back ----------------------------------------------------------

struct CasoRilettura {
  const char* nome;
  // volte is the read budget and pausa the pause between reads in microseconds: the default 50000
  // matches the 50'000'000 ns sleeps of the muta test. letture and pause are the expected read and
  // sleep counts.
  int volte;
  std::uint32_t pausa;
  int letture;
  std::size_t pause;
};

// A budget of zero still reads once; sleeps fall only between reads, so three reads give two, and
// a zero pause records no sleep at all.
const CasoRilettura kRiletture[] = {
    {"default_budget", 6, 50000, 6, 5},
    {"zero_reads", 0, 50000, 1, 0},
    {"one_read", 1, 50000, 1, 0},
    {"two_without_pause", 2, 0, 2, 0},
    {"three_reads", 3, 10, 3, 2},
};

class Ribelle : public testing::TestWithParam<CasoRilettura> {};

TEST_P(Ribelle, StaysWithinTheReadBudget) {
  BancoInMemoria b({prove::MicUsb()});
  MutoPerProve(b.muto).rilettura() = {GetParam().volte, GetParam().pausa};
  // ribelle is called without any set command, so the unmuted USB mic never reads back as muted
  // and its name comes back after the whole budget.
  EXPECT_EQ(MutoPerProve(b.muto).ribelle({{"USB", {0}, "Mic USB"}}, true), std::optional<std::string>("Mic USB"));
  EXPECT_EQ(b.hal.Quante("leggi USB"), GetParam().letture);
  EXPECT_EQ(b.orologio.dormite.size(), GetParam().pause);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ribelle, testing::ValuesIn(kRiletture),
                         [](const auto& info) { return std::string(info.param.nome); });

// A reads back muted at once and is dropped from the rereads; B stays unmuted and C is absent, so
// both use all six reads, and b, the first of the list still left, is named.
TEST(RibelleRilegge, RereadsOnlyWhatHasNotReadBackAndNamesTheFirstLeft) {
  BancoInMemoria b({{.uid = "A", .nome = "a", .muto = true}, {.uid = "B", .nome = "b"},
           {.uid = "C", .nome = "c", .presente = false}});
  EXPECT_EQ(MutoPerProve(b.muto).ribelle({{"A", {0}, "a"}, {"B", {0}, "b"}, {"C", {0}, "c"}}, true),
            std::optional<std::string>("b"));
  EXPECT_EQ(b.hal.Quante("leggi A"), 1);  // right at once: not read again
  EXPECT_EQ(b.hal.Quante("leggi B"), 6);
  EXPECT_EQ(b.hal.Quante("leggi C"), 6);  // absent (nil) never matches
  b.hal.registro.clear();
  // An empty list gives nullopt without any HAL call.
  EXPECT_EQ(MutoPerProve(b.muto).ribelle({}, true), std::nullopt);
  EXPECT_TRUE(b.hal.registro.empty());
}

// --- sistemaNostri ------------------------------------------------------------

class SistemaNostri : public testing::Test {
 protected:
  // Each test starts muted, with the built-in and USB mics in nostri and the journal written.
  SistemaNostri() : b(mac()) { EXPECT_EQ(b.muto.muta(), std::nullopt); }
  static std::vector<FintoHal::D> mac() {
    std::vector<FintoHal::D> m = prove::macDiElvio();
    m.push_back(prove::MicUsb());
    return m;
  }
  BancoInMemoria b;
};

// sistemaNostri sends one unmute command per attempt for 1 to 3 attempts, while 0 and 7 both give
// three. The stubborn USB ends in bloccati and stays in nostri, while the built-in mic is unmuted.
TEST_F(SistemaNostri, AttemptsOnAStubbornDevice) {
  b.DispositivoFinto("USB").obbedisce = false;
  for (const auto& [tentativi, comandi] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {0, 3}, {7, 3}}) {
    b.hal.registro.clear();
    MutoPerProve(b.muto).sistemaNostri(tentativi);
    EXPECT_EQ(b.hal.Quante("imposta USB 0"), comandi) << "tentativi " << tentativi;
  }
  EXPECT_EQ(b.muto.bloccati(), (std::map<std::string, std::string>{{"USB", "Mic USB"}}));
  EXPECT_EQ(b.UidNostri(), V{"USB"});
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
}

// Once the blocked USB is unplugged it leaves bloccati but stays in nostri and in the journal as
// pending, and the moment bloccati emptied is stamped.
TEST_F(SistemaNostri, UnpluggedStaysPendingAndLeavesTheBlocked) {
  b.DispositivoFinto("USB").obbedisce = false;
  MutoPerProve(b.muto).sistemaNostri(1);
  ASSERT_EQ(b.muto.bloccati().size(), 1u);
  b.DispositivoFinto("USB").presente = false;
  MutoPerProve(b.muto).sistemaNostri(3);
  EXPECT_TRUE(b.muto.bloccati().empty());
  EXPECT_EQ(b.UidNostri(), V{"USB"});
  const auto diario = DecodificaDiario(b.disco.Contenuto(b.diari.mio()).value_or(""));
  ASSERT_TRUE(diario.has_value());
  ASSERT_EQ(diario->voci.size(), 1u);
  EXPECT_EQ(diario->voci[0].uid, "USB");
  // bloccati went from one entry to none within the call.
  EXPECT_EQ(MutoPerProve(b.muto).sbloccatoAlle(), std::optional<std::uint64_t>(b.orologio.AdessoNs()));
}

// sbloccatoAlle is stamped only when bloccati goes from some entries to none. riattiva with
// nothing blocked leaves it unset, and a later call with bloccati already empty keeps the earlier
// time.
TEST_F(SistemaNostri, UnblockTimeIsSetOnlyWhenTheBlockedEmpty) {
  b.muto.riattiva();  // nothing was blocked
  EXPECT_EQ(MutoPerProve(b.muto).sbloccatoAlle(), std::nullopt);
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto("USB").obbedisce = false;
  b.muto.riattiva();
  ASSERT_EQ(b.muto.bloccati().size(), 1u);
  b.orologio.Avanza(10);
  b.DispositivoFinto("USB").obbedisce = true;
  MutoPerProve(b.muto).sistemaNostri(1);
  EXPECT_TRUE(b.muto.bloccati().empty());
  EXPECT_EQ(MutoPerProve(b.muto).sbloccatoAlle(), std::optional<std::uint64_t>(b.orologio.AdessoNs()));
  const std::uint64_t allora = b.orologio.AdessoNs();
  b.orologio.Avanza(5);
  MutoPerProve(b.muto).sistemaNostri(3);  // bloccati already empty: left as it was
  EXPECT_EQ(MutoPerProve(b.muto).sbloccatoAlle(), std::optional<std::uint64_t>(allora));
}

// When every device of ours unmutes, nostri empties and the journal file goes away.
TEST_F(SistemaNostri, JournalIsClosedWhenEverythingComesBack) {
  MutoPerProve(b.muto).sistemaNostri(3);
  EXPECT_TRUE(b.muto.nostri().empty());
  EXPECT_TRUE(b.FileDiario().empty());
  EXPECT_FALSE(b.MutoDavvero("USB"));
  EXPECT_TRUE(b.muto.voluto());  // it does not look at the wish
}

// istantanea keeps both readings in ultimaLettura, but for a repeated uid the baseline maps take
// the first reading, which is muted.
TEST(Istantanea, TheFirstOccurrenceOfAUidWins) {
  BancoInMemoria b({{.uid = "A", .nome = "a", .muto = true}, {.uid = "A", .nome = "a2"}});
  b.mac.lista[1].uid = "A";
  MutoPerProve(b.muto).istantanea();
  EXPECT_EQ(MutoPerProve(b.muto).mutiPrima().at("A"), true);
  EXPECT_EQ(MutoPerProve(b.muto).presentiPrima(), std::set<std::string>{"A"});
  EXPECT_EQ(MutoPerProve(b.muto).ultimaLettura().size(), 2u);
}

}  // namespace
}  // namespace zittofono
