/*
 * Drives Esegui in-process against a MacInMemoria built from MacDiProva, with both streams
 * captured in string streams. A table of command lines checks the exit code, the output, the error
 * and the default left behind, each case on a fresh Mac. Further tests count the audio calls made,
 * inject read and write failures with Fallisci, and vary the default and the device list.
 */
#include "instradino.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "esiti.h"
#include "prova_util.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_audio.h"

namespace instradino {
namespace {

using simmac::StatoAudioMac;
using simmac::MacInMemoria;

struct Esito {
  int codice = -1;
  std::string out, err;
};

// Runs Esegui once and keeps its code and the text written to each stream.
Esito Lancia(MacInMemoria& mac, const std::vector<std::string>& argomenti) {
  std::ostringstream out, err;
  Esito e;
  e.codice = Esegui(argomenti, mac, out, err);
  e.out = out.str();
  e.err = err.str();
  return e;
}

// Must match instradino's usage text byte for byte.
const char kUso[] = "uso: instradino list | instradino set <pezzo-nome>\n";
// The MacDiProva list: microphone 41 is absent and speakers 73 are marked.
const char kElenco[] = "73\tMacBook Air Speakers\t*\n80\tExternal Headphones\n";

struct CasoInvocazione {
  const char* perche;
  std::vector<std::string> argomenti;
  int codice;
  std::string out, err;
  // The Mac's default output after the run: 73 in every case except the switch to the headphones.
  piattaforma::AudioObjectID defaultDopo;
};

// Command words are case-sensitive, only list and set count, and list ignores any further words.
// The fragment "e" is in both names, and the speakers win by coming first, so the default stays
// 73.
const CasoInvocazione kInvocazioni[] = {
    {"no argument", {}, kEsitoUso, "", kUso, 73},
    {"list", {"list"}, kEsitoFatto, kElenco, "", 73},
    {"list ignores further words", {"list", "--json", "x"}, kEsitoFatto, kElenco, "", 73},
    {"set without a fragment", {"set"}, kEsitoUso, "", kUso, 73},
    {"another first word", {"elenca"}, kEsitoUso, "", kUso, 73},
    {"another first word with a second", {"switch", "air"}, kEsitoUso, "", kUso, 73},
    {"case-sensitive words", {"SET", "air"}, kEsitoUso, "", kUso, 73},
    {"set: lower-case fragment", {"set", "air"}, kEsitoFatto,
     "uscita → MacBook Air Speakers\n", "", 73},
    {"set: upper-case fragment", {"set", "HEAD"}, kEsitoFatto,
     "uscita → External Headphones\n", "", 80},
    {"set: the first match in list order wins", {"set", "e"}, kEsitoFatto,
     "uscita → MacBook Air Speakers\n", "", 73},
    {"set: an input-only device is never chosen", {"set", "Microphone"}, kEsitoNessunaUscita, "",
     "nessuna uscita col nome 'Microphone'\n", 73},
    {"set: the fragment is echoed as typed", {"set", "AirPods Pro «2»"}, kEsitoNessunaUscita, "",
     "nessuna uscita col nome 'AirPods Pro «2»'\n", 73},
    {"set: an empty fragment matches nothing", {"set", ""}, kEsitoNessunaUscita, "",
     "nessuna uscita col nome ''\n", 73},
};

TEST(Esegui, TableOfInvocations) {
  for (const CasoInvocazione& c : kInvocazioni) {
    SCOPED_TRACE(c.perche);
    // A fresh Mac for each case, so the switch to 80 in one case cannot change the default another
    // case checks.
    MacInMemoria mac(MacDiProva());
    const Esito e = Lancia(mac, c.argomenti);
    EXPECT_EQ(e.codice, c.codice);
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(e.err, c.err);
    EXPECT_EQ(mac.Stato().defaultOutput, c.defaultDopo);
  }
}

TEST(Esegui, OnlyASuccessfulMatchWrites) {
  // Usage errors, list and a fragment with no match make no SetPropertyData call; a matching set
  // makes exactly one.
  for (const std::vector<std::string>& argomenti :
       std::vector<std::vector<std::string>>{{}, {"list"}, {"set"}, {"set", "nulla"}, {"set", ""}}) {
    MacInMemoria mac(MacDiProva());
    (void)Lancia(mac, argomenti);
    EXPECT_EQ(mac.Chiamate("SetPropertyData"), 0) << testing::PrintToString(argomenti);
  }
  MacInMemoria mac(MacDiProva());
  EXPECT_EQ(Lancia(mac, {"set", "head"}).codice, kEsitoFatto);
  EXPECT_EQ(mac.Chiamate("SetPropertyData"), 1);
}

TEST(Esegui, UsageErrorsDoNotTouchTheMac) {
  MacInMemoria mac(MacDiProva());
  (void)Lancia(mac, {"set"});
  (void)Lancia(mac, {});
  // Not even a read: usage errors return before any audio call.
  EXPECT_EQ(mac.ChiamateTotali(), 0);
}

TEST(Esegui, UnreadableDefaultListsEveryLineUnmarked) {
  MacInMemoria mac(MacDiProva());
  // Only the read of the system object's default output fails. The list still prints, exits 0 and
  // writes nothing on standard error, with no line marked.
  mac.Fallisci("GetPropertyData", piattaforma::kErrIllegalOperation, -1, piattaforma::kSystemObject,
           piattaforma::sel::kDefaultOutputDevice);
  const Esito e = Lancia(mac, {"list"});
  EXPECT_EQ(e.codice, kEsitoFatto);
  EXPECT_EQ(e.out, "73\tMacBook Air Speakers\n80\tExternal Headphones\n");
  EXPECT_EQ(e.err, "");
}

TEST(Esegui, DefaultOnAnUnlistedDeviceMarksNothing) {
  StatoAudioMac s = MacDiProva();
  s.defaultOutput = 41;  // not an output device: no line carries it
  MacInMemoria mac(s);
  EXPECT_EQ(Lancia(mac, {"list"}).out, "73\tMacBook Air Speakers\n80\tExternal Headphones\n");
}

TEST(Esegui, MarksTheDefaultWhereverItIs) {
  StatoAudioMac s = MacDiProva();
  s.defaultOutput = 80;
  MacInMemoria mac(s);
  EXPECT_EQ(Lancia(mac, {"list"}).out, "73\tMacBook Air Speakers\n80\tExternal Headphones\t*\n");
}

TEST(Esegui, FailingNameReadShortensTheListAndTheChoice) {
  MacInMemoria mac(MacDiProva());
  // Reading the name of 73 fails, so the speakers drop out of both the list and the matching. "e"
  // now picks the headphones, and the default becomes 80.
  mac.Fallisci("GetPropertyData", piattaforma::kErrUnknownProperty, -1, 73, piattaforma::sel::kName);
  Esito e = Lancia(mac, {"list"});
  EXPECT_EQ(e.codice, kEsitoFatto);
  EXPECT_EQ(e.out, "80\tExternal Headphones\n");
  // "e" matched the speakers first; now they are out of reach.
  e = Lancia(mac, {"set", "e"});
  EXPECT_EQ(e.codice, kEsitoFatto);
  EXPECT_EQ(e.out, "uscita → External Headphones\n");
  EXPECT_EQ(mac.Stato().defaultOutput, 80u);
}

TEST(Esegui, NoDevicesListsNothingAndMatchesNothing) {
  MacInMemoria mac{StatoAudioMac{}};
  Esito e = Lancia(mac, {"list"});
  EXPECT_EQ(e.codice, kEsitoFatto);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
  e = Lancia(mac, {"set", "air"});
  EXPECT_EQ(e.codice, kEsitoNessunaUscita);
  EXPECT_EQ(e.err, "nessuna uscita col nome 'air'\n");
}

// The status is printed as a signed decimal number, whatever its shape.
struct CasoRifiuto {
  piattaforma::OSStatus stato;
  const char* riga;
};
// INT32_MIN is the extreme of the signed range and prints with its sign.
const CasoRifiuto kRifiuti[] = {
    {piattaforma::kErrIllegalOperation, "set fallito (OSStatus 1852797029)\n"},  // 'nope'
    {-50, "set fallito (OSStatus -50)\n"},                                   // paramErr
    {INT32_MIN, "set fallito (OSStatus -2147483648)\n"},
};

TEST(Esegui, RefusedSwitchReportsTheStatus) {
  for (const CasoRifiuto& c : kRifiuti) {
    SCOPED_TRACE(c.riga);
    MacInMemoria mac(MacDiProva());
    // Only the write of the default output fails, with each status in turn. Nothing is printed on
    // standard output, and the default stays 73.
    mac.Fallisci("SetPropertyData", c.stato, -1, piattaforma::kSystemObject,
             piattaforma::sel::kDefaultOutputDevice);
    const Esito e = Lancia(mac, {"set", "head"});
    EXPECT_EQ(e.codice, kEsitoSetFallito);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, c.riga);
    EXPECT_EQ(mac.Stato().defaultOutput, 73u);
  }
}

}  // namespace
}  // namespace instradino
