// The status object and the sentences the frame puts into its lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "motore/muto.h"
#include "motore/riga_json.h"
#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using nlohmann::json;
using prove::BancoInMemoria;
using prove::kUidMicInterno;
using V = std::vector<std::string>;


// After a snapshot of the default fake Mac nothing is muted or blocked, so the status is
// available, motivo is empty and every list is empty; rigaJSON prints the ten keys in byte order.
TEST(Stato, TenMembersWithTheRightTypes) {
  BancoInMemoria b(prove::macDiElvio());
  MutoPerProve(b.muto).istantanea();
  const json s = b.muto.stato();
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s.size(), 10u);
  for (const char* k : {"muto", "disponibile"}) EXPECT_TRUE(s.at(k).is_boolean()) << k;
  EXPECT_TRUE(s.at("motivo").is_string());
  for (const char* k : {"dispositivi", "esterni", "pendenti", "bloccati", "accesi_in_uso",
                        "bloccati_in_uso", "errori"}) {
    EXPECT_TRUE(s.at(k).is_array()) << k;
  }
  EXPECT_EQ(rigaJSON(s),
            R"({"accesi_in_uso":[],"bloccati":[],"bloccati_in_uso":[],"disponibile":true,)"
            R"("dispositivi":[],"errori":[],"esterni":[],"motivo":"","muto":false,)"
            R"("pendenti":[]})");
}

// Before any reading ultimaLettura is empty, so nothing is mutable and motivo is the no-mutable
// text.
TEST(Stato, EmptyBeforeAnyReading) {
  BancoInMemoria b(prove::macDiElvio());
  const json s = b.muto.stato();
  EXPECT_EQ(s["disponibile"], false);
  EXPECT_EQ(s["motivo"], "nessun microfono di questo Mac ha il muto di sistema");
  EXPECT_TRUE(b.hal.registro.empty());  // no hardware call
}

// A refused mute leaves muto false; the AirPods block as the default input, giving the reason and
// empty lists.
TEST(Stato, ABlockingDeviceMakesItUnavailableWithTheReason) {
  FintoHal::D interno = prove::MicInterno();
  interno.predefinito = false;
  BancoInMemoria b({interno, prove::AirPods()});
  ASSERT_TRUE(b.muto.muta().has_value());
  const json s = b.muto.stato();
  EXPECT_EQ(s["muto"], false);
  EXPECT_EQ(s["disponibile"], false);
  EXPECT_EQ(s["motivo"], "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
  for (const char* k : {"dispositivi", "esterni", "pendenti", "bloccati", "accesi_in_uso",
                        "bloccati_in_uso", "errori"}) {
    EXPECT_TRUE(s[k].empty()) << k;
  }
}

// While muted, dispositivi lists every mutable device that reads as muted, including the built-in
// mic muted from outside, sorted by name; esterni is built only when the wish is off.
TEST(Stato, WhileMutedListsDevicesMutedFromOutsideButNotAsOutsideMutes) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac[0].muto = true;
  mac.push_back({.uid = "USB", .nome = "Zeta USB"});
  mac.push_back({.uid = "USB2", .nome = "Alfa USB"});
  BancoInMemoria b(mac);
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  const json s = b.muto.stato();
  EXPECT_EQ(s["dispositivi"], json({"Alfa USB", "Microfono MacBook Air", "Zeta USB"}));
  EXPECT_EQ(s["esterni"], json::array());
}

// Nothing is wished muted, so all five outside mutes go to esterni, sorted by bytes.
TEST(Stato, ListsAreInCodePointOrder) {
  // By code point: "Z" < "a" < "é" < U+FF21 < U+1F3A4; UTF-16 order would put
  // the emoji (a surrogate pair) before U+FF21.
  const std::vector<std::string> nomi = {"\xF0\x9F\x8E\xA4 mic", "\xEF\xBC\xA1 mic", "é mic",
                                         "a mic", "Z mic"};
  std::vector<FintoHal::D> mac;
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    mac.push_back({.uid = "U" + std::to_string(i), .nome = nomi[i], .muto = true});
  }
  BancoInMemoria b(mac);
  MutoPerProve(b.muto).istantanea();
  EXPECT_EQ(b.muto.stato()["esterni"],
            json({"Z mic", "a mic", "é mic", "\xEF\xBC\xA1 mic", "\xF0\x9F\x8E\xA4 mic"}));
}

// Reversing the fake device order must not change the line, because every list in stato is sorted
// and rigaJSON sorts keys.
TEST(Stato, SameStateGivesTheSameBytes) {
  // Two engines reaching the same state by different device orders.
  std::vector<FintoHal::D> mac = {{.uid = "B", .nome = "Bi", .muto = true},
                                  {.uid = "A", .nome = "Alfa", .muto = true},
                                  {.uid = "C", .nome = "Ci", .elementi = std::nullopt,
                                   .inAscolto = true, .inAscoltoDaAltri = true}};
  BancoInMemoria uno(mac);
  std::reverse(mac.begin(), mac.end());
  BancoInMemoria due(mac);
  MutoPerProve(uno.muto).istantanea();
  MutoPerProve(due.muto).istantanea();
  EXPECT_EQ(rigaJSON(uno.muto.stato()), rigaJSON(due.muto.stato()));
  EXPECT_EQ(rigaJSON(uno.muto.stato()), rigaJSON(uno.muto.stato()));
}

// USB is unplugged before riattiva, so it stays ours but absent and is reported as pending.
TEST(Stato, PendingDevicesAndTheirSentence) {
  std::vector<FintoHal::D> mac = prove::macDiElvio();
  mac.push_back(prove::MicUsb());
  BancoInMemoria b(mac);
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto("USB").presente = false;
  b.muto.riattiva();
  EXPECT_EQ(b.muto.stato()["pendenti"], json({"Mic USB"}));
  EXPECT_EQ(b.muto.frasePendenti(),
            "«Mic USB» è scollegato ancora muto: lo riattivo appena lo ricolleghi");
}

// The built-in mic ignores the unmute and is blocked; no other device is in use by an app, so the
// sentence has no in-use part.
TEST(Stato, TheBlockedSentenceInFull) {
  BancoInMemoria b(prove::macDiElvio());
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto(kUidMicInterno).obbedisce = false;
  b.muto.riattiva();
  EXPECT_EQ(b.muto.stato()["bloccati"], json({"Microfono MacBook Air"}));
  EXPECT_EQ(b.muto.PercheBloccati(),
            "NON sono riuscito a riattivare «Microfono MacBook Air»: è ancora muto. Premi "
            "«Riattiva» (o ⌃⌥M) per riprovare, o riapri Zimbrano; a mano: Configurazione MIDI "
            "Audio → «Microfono MacBook Air» → Ingresso → togli la spunta «Disattiva audio»");
}

// With nothing blocked the name list is empty and the manual path uses the fallback «microfono».
TEST(Stato, TheBlockedSentenceWithNothingBlocked) {
  BancoInMemoria b(prove::macDiElvio());
  EXPECT_EQ(b.muto.PercheBloccati(),
            "NON sono riuscito a riattivare : è ancora muto. Premi «Riattiva» (o ⌃⌥M) per "
            "riprovare, o riapri Zimbrano; a mano: Configurazione MIDI Audio → «microfono» → "
            "Ingresso → togli la spunta «Disattiva audio»");
}

// Only USB counts as on and in use: the iPhone is listened to by the host app alone and M is
// muted. Once the USB mic refuses to unmute it is blocked while still listened to, so
// bloccatiInUso names it, yet being muted it is absent from accesiInUso.
TEST(Stato, InUseByOtherApps) {
  FintoHal::D usb = prove::MicUsb();
  usb.inAscolto = true;  // listened to by another app
  FintoHal::D iphone = prove::IPhone();
  iphone.inAscolto = true;
  iphone.inAscoltoDaAltri = false;  // only by the host app itself
  FintoHal::D mutoAscoltato = {.uid = "M", .nome = "Muto ascoltato", .muto = true,
                               .inAscolto = true};
  BancoInMemoria b({prove::MicInterno(), usb, iphone, mutoAscoltato});
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.muto.accesiInUso(), V{"Mic USB"});
  EXPECT_EQ(b.muto.stato()["accesi_in_uso"], json({"Mic USB"}));

  b.DispositivoFinto("IPHONE").presente = false;
  b.DispositivoFinto("M").muto = false;
  b.DispositivoFinto("M").inAscolto = false;
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto("USB").obbedisce = false;
  b.muto.riattiva();
  EXPECT_EQ(b.muto.bloccatiInUso(), V{"Mic USB"});
  EXPECT_EQ(b.muto.stato()["bloccati_in_uso"], json({"Mic USB"}));
  const std::string perche = b.muto.PercheBloccati();
  EXPECT_EQ(perche.find("ti sent"), std::string::npos);

  // Another app listens to an unmuted microphone: the sentence says so.
  b.DispositivoFinto(kUidMicInterno).inAscoltoDaAltri = true;
  // A new snapshot is needed because the sentences read only the last device list.
  MutoPerProve(b.muto).istantanea();
  EXPECT_NE(b.muto.PercheBloccati().find(
                ": è ancora muto. «Microfono MacBook Air» è acceso e in uso da un'app. Premi"),
            std::string::npos)
      << b.muto.PercheBloccati();
}

// The journal error shows in errori until a later round writes the journal successfully, which
// empties errori.
TEST(Stato, JournalErrorStaysUntilAWriteSucceeds) {
  BancoInMemoria b(prove::macDiElvio());
  prove::GuastaScritture(b.disco, true);
  ASSERT_TRUE(b.muto.muta().has_value());
  EXPECT_EQ(b.muto.stato()["errori"],
            json({"non riesco ad aggiornare il diario della protezione (cartella non scrivibile "
                  "o disco pieno): riprovo a ogni giro"}));
  prove::GuastaScritture(b.disco, false);
  EXPECT_EQ(b.muto.giro(), std::nullopt);
  EXPECT_EQ(b.muto.stato()["errori"], json::array());
}

}  // namespace
}  // namespace zittofono
