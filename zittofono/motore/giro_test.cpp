// Unmuting and the reconciling round.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "motore/muto.h"
#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;
using prove::kUidMicInterno;
using V = std::vector<std::string>;
using Msg = std::optional<std::string>;


// The Mac from prove::macDiElvio with prove::MicUsb appended last. Tests that set mac[0] change
// the first device of the base Mac, not the USB mic.
std::vector<FintoHal::D> ConUsb() {
  std::vector<FintoHal::D> m = prove::macDiElvio();
  m.push_back(prove::MicUsb());
  return m;
}

// A bench already muted on the given Mac.
struct BancoGiro : BancoInMemoria {
  // muta must succeed here. Clearing the HAL log and the disk order afterwards leaves each test
  // seeing only the calls made after the initial mute.
  explicit BancoGiro(std::vector<FintoHal::D> mac) : BancoInMemoria(std::move(mac)) {
    EXPECT_EQ(muto.muta(), std::nullopt);
    hal.registro.clear();
    disco.ordine.clear();
  }
};

// riattiva unmutes and erases each present entry of nostri. That change makes sistemaNostri save
// the now empty map, which the bench shows as no journal file.
TEST(Riattiva, UnmutesAndClosesTheJournal) {
  BancoGiro b(prove::macDiElvio());
  b.muto.riattiva();
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_TRUE(b.FileDiario().empty());
  EXPECT_TRUE(b.muto.bloccati().empty());
}

// mac[0] already reads muted when muta runs, so it never enters nostri. riattiva unmutes only USB,
// and the mic remains in esterni until riattivaEsterni commands it with voluto false.
TEST(Riattiva, OutsideMutesStayUntilRiattivaEsterni) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac[0].muto = true;  // muted by someone else before us
  mac.push_back(prove::MicUsb());
  BancoGiro b(mac);
  b.hal.registro.clear();
  b.muto.riattivaEsterni();  // while muted: nothing at all
  EXPECT_TRUE(b.hal.registro.empty());
  b.muto.riattiva();
  EXPECT_TRUE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.MutoDavvero("USB"));
  ASSERT_EQ(b.muto.esterni().size(), 1u);
  EXPECT_EQ(b.muto.esterni()[0].uid, kUidMicInterno);
  EXPECT_EQ(b.muto.stato()["esterni"], nlohmann::json({"Microfono MacBook Air"}));
  b.muto.riattivaEsterni();
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(b.muto.esterni().empty());
}

// While USB disobeys, riattiva's three attempts fail and USB lands in bloccati. Once it obeys,
// riattivaDevur's own riattiva clears the block, then the outside mute is unmuted too.
TEST(RiattivaDevur, AlsoUnmutesOutsideMutesAndClearsTheBlock) {
  std::vector<FintoHal::D> mac = ConUsb();
  mac[0].muto = true;
  BancoGiro b(mac);
  b.DispositivoFinto("USB").obbedisce = false;
  b.muto.riattiva();
  ASSERT_EQ(b.muto.bloccati().size(), 1u);
  b.DispositivoFinto("USB").obbedisce = true;
  b.muto.riattivaDevur();
  EXPECT_TRUE(b.muto.bloccati().empty());
  EXPECT_FALSE(b.MutoDavvero("USB"));
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(b.muto.esterni().empty());
  EXPECT_TRUE(b.FileDiario().empty());
}

// Without muta, nostri is empty, so the mic is only commanded as an outside device and never
// enters bloccati. The six reads are ribelle's passes, since the mic never reads false.
TEST(RiattivaDevur, AStubbornOutsideMuteStaysAnOutsideMute) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac[0].muto = true;
  mac[0].obbedisce = false;
  BancoInMemoria b(mac);
  b.muto.riattivaDevur();
  EXPECT_TRUE(b.MutoDavvero(kUidMicInterno));
  EXPECT_EQ(b.muto.esterni().size(), 1u);
  EXPECT_TRUE(b.muto.bloccati().empty());  // not ours: not recorded as blocked
  EXPECT_EQ(b.hal.Quante("leggi BuiltInMicrophoneDevice"), 6);  // the settle budget
}

// --- The round while muted ---------------------------------------------------

TEST(GiroMuto, SteadyStateReadsOnceAndWritesNothing) {
  // Every device reads muted, so MutaNuovi has no candidates and only calls FissaRiferimento on
  // the round's own reading. That gives one dispositivi call per round and no disk write.
  BancoGiro b(ConUsb());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.hal.registro, (V{"dispositivi", "dispositivi", "dispositivi"}));
  EXPECT_TRUE(b.disco.ordine.empty());
  EXPECT_TRUE(b.muto.voluto());
}

// USB joins the list unmuted, so MutaNuovi adds it to nostri beside the internal mic and saves the
// journal before commanding it.
TEST(GiroMuto, ANewMicIsMutedAndJournaled) {
  BancoGiro b(prove::macDiElvio());
  b.mac.lista.push_back(prove::MicUsb());
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_TRUE(b.MutoDavvero("USB"));
  EXPECT_EQ(b.UidNostri(), (V{kUidMicInterno, "USB"}));
  // The journal now has two entries, one for each device this engine muted.
  const auto diario = DecodificaDiario(b.disco.Contenuto(b.diari.mio()).value_or(""));
  ASSERT_TRUE(diario.has_value());
  EXPECT_EQ(diario->voci.size(), 2u);
  // Journal first, then the command.
  EXPECT_EQ(b.disco.ordine.back(), "sincronizzaCartella");
  b.muto.riattiva();
  EXPECT_FALSE(b.MutoDavvero("USB"));
  EXPECT_TRUE(b.FileDiario().empty());
}

// AirPods has no mute elements, so it counts as a blocker. PercheBloccato, given that single
// device with its default flag set, picks the "predefinito" clause, and FinisciProtezione unmutes
// ours.
TEST(GiroMuto, ABlockingDeviceArrivingEndsTheProtection) {
  BancoGiro b(prove::macDiElvio());
  b.DispositivoFinto(kUidMicInterno).predefinito = false;
  b.mac.lista.push_back(prove::AirPods());
  EXPECT_EQ(b.muto.giro(),
            Msg("«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito"));
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_EQ(b.muto.stato()["muto"], false);
  EXPECT_TRUE(b.FileDiario().empty());
}

// Both reasons hold in one reading. MotivoPerFinire checks blockers first, so the message must
// begin with the blocker sentence, at position 0.
TEST(GiroMuto, ABlockingDeviceCountsBeforeAnOutsideUnmute) {
  BancoGiro b(prove::macDiElvio());
  b.DispositivoFinto(kUidMicInterno).muto = false;  // unmuted from outside...
  b.DispositivoFinto("IPHONE").inAscolto = true;  // ...and a blocker, in the same round
  const Msg m = b.muto.giro();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->find("«Microfono di iPhone» non si può mutare dal Mac"), 0u) << *m;
}

// The first round fixes the baseline with the mic muted. Reading it unmuted afterwards matches
// presentiPrima and mutiPrima, so the round ends the protection and USB is unmuted too.
TEST(GiroMuto, AnOutsideUnmuteUnmutesTheOthersToo) {
  BancoGiro b(ConUsb());
  ASSERT_EQ(b.muto.giro(), std::nullopt);
  b.DispositivoFinto(kUidMicInterno).muto = false;
  EXPECT_EQ(b.muto.giro(),
            Msg("«Microfono MacBook Air» è stato riattivato da fuori (un'altra app o "
                "Configurazione MIDI Audio): ho riacceso anche gli altri"));
  EXPECT_FALSE(b.MutoDavvero("USB"));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_TRUE(b.FileDiario().empty());
}

// MotivoPerFinire compares against the baseline and ignores nostri. A mute someone else set, once
// unmuted, ends the protection just the same.
TEST(GiroMuto, AnOutsideUnmuteOfAMuteNotOursCountsToo) {
  std::vector<FintoHal::D> mac = ConUsb();
  mac[0].muto = true;  // muted by someone else; part of the baseline
  BancoGiro b(mac);
  b.DispositivoFinto(kUidMicInterno).muto = false;
  const Msg m = b.muto.giro();
  ASSERT_TRUE(m.has_value());
  EXPECT_NE(m->find("è stato riattivato da fuori"), std::string::npos);
  EXPECT_FALSE(b.MutoDavvero("USB"));
}

// The round with USB absent rebuilds the baseline without it. When USB returns unmuted it is
// missing from presentiPrima, so it is not an outside unmute, and MutaNuovi mutes it once.
TEST(GiroMuto, AMicReconnectedWhileMutedIsMutedAgainWithoutUnmutingTheOthers) {
  BancoGiro b(ConUsb());
  ASSERT_EQ(b.muto.giro(), std::nullopt);
  b.DispositivoFinto("USB").presente = false;
  ASSERT_EQ(b.muto.giro(), std::nullopt);
  b.DispositivoFinto("USB").presente = true;
  b.DispositivoFinto("USB").muto = false;  // lost its mute while away
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_TRUE(b.MutoDavvero("USB"));
  EXPECT_TRUE(b.muto.voluto());
  EXPECT_EQ(b.hal.Quante("imposta USB 1"), 1);
}

// MutaNuovi adds USB to nostri, but salvaNostri fails before any imposta. FinisciProtezione's save
// fails too, so erroreDiario stays set.
TEST(GiroMuto, UnwritableJournalWithANewMicEndsTheProtection) {
  BancoGiro b(prove::macDiElvio());
  b.mac.lista.push_back(prove::MicUsb());
  prove::GuastaScritture(b.disco, true);
  EXPECT_EQ(b.muto.giro(),
            Msg("non riesco a scrivere il diario della protezione: microfono riacceso"));
  EXPECT_EQ(b.hal.Quante("imposta USB 1"), 0);  // never muted without a journal
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_TRUE(b.muto.erroreDiario().has_value());
}

// USB never reads back muted within the budget, so ribelle names it. During FinisciProtezione it
// reads unmuted at the first check and leaves nostri with the internal mic.
TEST(GiroMuto, ANewMicThatDoesNotObeyEndsTheProtection) {
  BancoGiro b(prove::macDiElvio());
  FintoHal::D usb = prove::MicUsb();
  usb.obbedisce = false;
  b.mac.lista.push_back(usb);
  EXPECT_EQ(b.muto.giro(), Msg("«Mic USB» non obbedisce al muto: microfono riacceso"));
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_FALSE(b.muto.voluto());
  EXPECT_TRUE(b.muto.nostri().empty());  // USB read back unmuted at once
  EXPECT_TRUE(b.FileDiario().empty());
}

// The failed salvaNostri sets diarioDaRiscrivere. The round's first step rewrites the journal and
// clears both flags.
TEST(GiroMuto, RewritesAJournalLeftBehind) {
  BancoGiro b(prove::macDiElvio());
  prove::GuastaScritture(b.disco, true);
  ASSERT_FALSE(MutoPerProve(b.muto).salvaNostri());
  prove::GuastaScritture(b.disco, false);
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_FALSE(MutoPerProve(b.muto).diarioDaRiscrivere());
  EXPECT_EQ(b.muto.erroreDiario(), std::nullopt);
}

// --- The round while not muted -----------------------------------------------

TEST(GiroNonMuto, WithNothingToDoReadsTwice) {
  // With voluto false and nostri empty, RiprovaNostri skips sistemaNostri. The two reads are the
  // round's own and the one from istantanea.
  BancoInMemoria b(prove::macDiElvio());
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.hal.registro, (V{"dispositivi", "dispositivi"}));
  EXPECT_TRUE(b.disco.ordine.empty());
}

// An absent USB stays in nostri and in the rewritten journal. Rounds skip sistemaNostri until a
// journal device is present again, then a single attempt unmutes it and empties the journal.
TEST(GiroNonMuto, AnUnpluggedPendingMicIsUnmutedWhenItReturns) {
  BancoGiro b(ConUsb());
  b.DispositivoFinto("USB").presente = false;
  b.muto.riattiva();
  EXPECT_EQ(b.muto.pendenti(), V{"Mic USB"});
  EXPECT_EQ(b.FileDiario(), V{"diario-900001.json"});
  EXPECT_EQ(b.muto.giro(), std::nullopt);  // still away
  EXPECT_EQ(b.UidNostri(), V{"USB"});
  b.DispositivoFinto("USB").presente = true;
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_FALSE(b.MutoDavvero("USB"));
  EXPECT_TRUE(b.muto.nostri().empty());
  EXPECT_TRUE(b.FileDiario().empty());
  EXPECT_TRUE(b.muto.pendenti().empty());
}

// bloccati was empty before riattiva, so no unblock time is set. Once the mic obeys, the unblock
// time is fixed: 1.4 s is below 1.5 and not below 0, and 1.6 s is not below 1.5.
TEST(GiroNonMuto, AStubbornDriverIsRetriedOncePerRound) {
  BancoGiro b(prove::macDiElvio());
  b.DispositivoFinto(kUidMicInterno).obbedisce = false;
  b.muto.riattiva();
  EXPECT_EQ(b.muto.bloccati(),
            (std::map<std::string, std::string>{{kUidMicInterno, "Microfono MacBook Air"}}));
  EXPECT_TRUE(b.MutoDavvero(kUidMicInterno));
  EXPECT_EQ(b.FileDiario(), V{"diario-900001.json"});
  EXPECT_FALSE(b.muto.appenaSbloccato());

  b.hal.registro.clear();
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.hal.Quante("imposta BuiltInMicrophoneDevice 0"), 1);
  EXPECT_EQ(b.muto.bloccati().size(), 1u);

  b.DispositivoFinto(kUidMicInterno).obbedisce = true;
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_TRUE(b.muto.bloccati().empty());
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(b.FileDiario().empty());
  EXPECT_TRUE(b.muto.appenaSbloccato());
  b.orologio.Avanza(1.4);
  EXPECT_TRUE(b.muto.appenaSbloccato());
  EXPECT_FALSE(b.muto.appenaSbloccato(0));
  b.orologio.Avanza(0.2);
  EXPECT_FALSE(b.muto.appenaSbloccato());
}

// RiprovaNostri drops blocked devices that left without setting sbloccatoAlle. Only sistemaNostri
// does that, and it does not run because no journal device is present.
TEST(GiroNonMuto, ABlockedMicUnpluggedLeavesTheBlockedWithoutAnUnblock) {
  BancoGiro b(ConUsb());
  b.DispositivoFinto("USB").obbedisce = false;
  b.muto.riattiva();
  ASSERT_EQ(b.muto.bloccati().size(), 1u);
  b.DispositivoFinto("USB").presente = false;
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_TRUE(b.muto.bloccati().empty());
  EXPECT_EQ(MutoPerProve(b.muto).sbloccatoAlle(), std::nullopt);
  EXPECT_EQ(b.muto.pendenti(), V{"Mic USB"});
}

// The unmute does not depend on the journal. salvaNostri fails, so the file still names the mic,
// and the next round's first step rewrites it empty and clears the error.
TEST(GiroNonMuto, AJournalFailingDuringAnUnmuteCatchesUpLater) {
  BancoGiro b(prove::macDiElvio());
  prove::GuastaScritture(b.disco, true);
  b.muto.riattiva();
  EXPECT_FALSE(b.MutoDavvero(kUidMicInterno));  // unmuted all the same
  EXPECT_EQ(b.muto.stato()["errori"].size(), 1u);
  EXPECT_EQ(b.FileDiario(), V{"diario-900001.json"});  // stale, still names the mic
  prove::GuastaScritture(b.disco, false);
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.muto.stato()["errori"].size(), 0u);
  EXPECT_TRUE(b.FileDiario().empty());
}

}  // namespace
}  // namespace zittofono
