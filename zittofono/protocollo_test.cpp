/*
 * Tests the line protocol that drives the mute engine. Each test builds a Frame over a bench of
 * fake devices and sends it commands, ticks or exit reasons. It then checks the JSON line each
 * step prints, together with the warnings and exit codes caught through the Uscite callbacks. The
 * cases cover trimming of command words, the status repeated on the fourth tick, how often the
 * round runs, refusals right after an unblock, devices that are blocked, pending or unmuted from
 * outside, the exit paths, and the rifila trimmer.
 */
#include "protocollo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "prove_comuni.h"

namespace zittofono {
namespace {

using prove::Banco;

// Name the bench's built-in microphone is looked up by in dispositivo(), mutoDavvero() and journal
// entries.
constexpr const char* kInterno = "BuiltInMicrophoneDevice";

// A protocol on a bench, with everything it prints kept for the test.
class Frame {
 public:
  // Every Uscite callback writes into this Frame's vectors or reads its padre field, so the Frame
  // must outlive the protocol and stay where it is. The constructor gets the same 4242 as padre,
  // so the parent looks unchanged until a test sets padre.
  explicit Frame(std::vector<FintoHal::D> lista) : banco(std::move(lista)) {
    Uscite u;
    u.stampa = [this](const std::string& riga) { righe.push_back(riga); };
    u.avvisa = [this](const std::string& riga) { avvisi.push_back(riga); };
    u.termina = [this](int codice) { codici.push_back(codice); };
    u.padreAttuale = [this] { return padre; };
    protocollo = std::make_unique<Protocollo>(banco.muto, std::move(u), 4242);
  }

  // The lines printed since the last call, parsed.
  std::vector<nlohmann::json> nuove() {
    std::vector<nlohmann::json> uscita;
    for (std::size_t i = lette_; i < righe.size(); ++i) {
      // Checks the one-object-per-line rule before parsing.
      EXPECT_EQ(righe[i].find('\n'), std::string::npos);
      uscita.push_back(nlohmann::json::parse(righe[i]));
    }
    // Marks these lines as read, so the next call returns only lines printed after this one.
    lette_ = righe.size();
    return uscita;
  }
  // The single new line's event ("-" when there is none, "null" for null).
  std::string evento() {
    const std::vector<nlohmann::json> n = nuove();
    // Zero lines give "-" and several give "più righe", a value no test expects, so an extra line
    // fails the comparison.
    if (n.size() != 1) return n.empty() ? "-" : "più righe";
    // Keeps the line so that dettagli() and direct field checks can read it afterwards.
    ultima = n[0];
    return n[0]["evento"].is_null() ? "null" : n[0]["evento"].get<std::string>();
  }
  // Returns "?" when the last line has no dettagli key.
  std::string dettagli() const { return ultima.value("dettagli", "?"); }
  void tic(int volte) {
    for (int i = 0; i < volte; ++i) protocollo->tic();
  }
  // Mutes the built-in microphone, then makes its driver ignore the unmute
  // and asks for one: it stays blocked.
  void bloccaInterno() {
    // Mutes first and drops that line, so the failed unmute is the only new line evento() sees.
    protocollo->comando("muta");
    nuove();
    // With obbedisce false the fake device keeps its mute state, so the unmute that follows fails.
    banco.dispositivo(kInterno).obbedisce = false;
    protocollo->comando("riattiva");
    EXPECT_EQ(evento(), "riattivazione-fallita");
  }

  Banco banco;
  std::int32_t padre = 4242;
  std::vector<std::string> righe;
  std::vector<std::string> avvisi;
  std::vector<int> codici;
  std::unique_ptr<Protocollo> protocollo;
  nlohmann::json ultima;

 private:
  // Index of the first line nuove() has not returned yet.
  std::size_t lette_ = 0;
};

// The whole line is compared byte for byte. That fixes the key order (alphabetical here) and the
// empty value of every field.
TEST(Protocollo, StartUpLineOnAPlainMac) {
  Frame f({prove::micInterno()});
  f.protocollo->avvia();
  ASSERT_EQ(f.righe.size(), 1u);
  EXPECT_EQ(f.righe[0],
            R"({"accesi_in_uso":[],"bloccati":[],"bloccati_in_uso":[],"dettagli":"",)"
            R"("disponibile":true,"dispositivi":[],"errori":[],"esterni":[],"evento":"avvio",)"
            R"("motivo":"","muto":false,"pendenti":[]})");
}

// A journal written under pid 900002 on the bench's disk plays the dead instance. avvia adopts it,
// dettagli gives the count of 1, and adottateAllAvvio reports the one adopted entry.
TEST(Protocollo, StartUpAdoptsAStaleJournalAndSaysSo) {
  Frame f(prove::macDiElvio());
  // A dead instance muted the built-in microphone and left its journal.
  f.banco.dispositivo(kInterno).muto = true;
  Diari morto(prove::kCartella, 900002, f.banco.disco, f.banco.sonda, f.banco.orologio);
  ASSERT_TRUE(morto.scrivi({VoceDiario{kInterno, "Microfono MacBook Air", {0}}}));
  f.protocollo->avvia();
  EXPECT_EQ(f.evento(), "avvio");
  EXPECT_EQ(f.dettagli(),
            "riattivati i microfoni lasciati muti da una sessione precedente (1)");
  EXPECT_FALSE(f.banco.mutoDavvero(kInterno));  // the first round unmuted it
  EXPECT_EQ(f.protocollo->adottateAllAvvio(), 1);
}

// Each line as the parent might send it, on a fresh Mac.
TEST(Protocollo, CommandWordsAreTrimmedAndCaseSensitive) {
  struct Caso {
    const char* nome;
    std::string riga;
    std::string evento;  // "-": nothing on standard output
    std::string avviso;  // expected standard-error line, "" for none
  };
  // Blanks at either end are removed, including CR and the no-break space, but the match is
  // case-sensitive. The warning quotes the raw line, invalid bytes included, and an empty or blank
  // line acts as stato.
  const std::vector<Caso> casi = {
      {"plain", "muta", "mutato", ""},
      {"blanks around", "  muta \t", "mutato", ""},
      {"carriage return left by the sender", "muta\r", "mutato", ""},
      {"no-break space before", "\xC2\xA0muta", "mutato", ""},
      {"capital letter", "Muta", "-", "[zittofono] comando sconosciuto: Muta"},
      {"reported untrimmed", " boh ", "-", "[zittofono] comando sconosciuto:  boh "},
      {"not UTF-8", "\xFF\xFEmuta", "-", "[zittofono] comando sconosciuto: \xFF\xFEmuta"},
      {"empty line", "", "stato", ""},
      {"only white space", " \t ", "stato", ""},
      {"stato", "stato", "stato", ""},
      {"riattiva-esterni", "riattiva-esterni", "esterni-riattivati", ""},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    // A fresh frame for each case keeps one case's mute from changing the event the next case
    // expects.
    Frame f(prove::macDiElvio());
    f.protocollo->comando(caso.riga);
    EXPECT_EQ(f.evento(), caso.evento);
    if (caso.avviso.empty()) {
      EXPECT_TRUE(f.avvisi.empty());
    } else {
      EXPECT_EQ(f.avvisi, std::vector<std::string>{caso.avviso});
    }
    // No command here may end the process, so no exit code is recorded.
    EXPECT_TRUE(f.codici.empty());
  }
}

TEST(Protocollo, TruncatedLineIsUnknownWhateverItStartsWith) {
  Frame f(prove::macDiElvio());
  // A line flagged as truncated is rejected even when its text is a valid command, and nothing
  // gets muted.
  f.protocollo->comando("muta", /*troncata=*/true);
  EXPECT_EQ(f.evento(), "-");
  EXPECT_EQ(f.avvisi, std::vector<std::string>{"[zittofono] comando sconosciuto: muta"});
  EXPECT_FALSE(f.banco.mutoDavvero(kInterno));
}

// Trace after avvia: ticks 1–3 print nothing and tick 4 prints a status line whose evento is null.
// The loop checks this twice in a row, so the counter restarts after each repeat.
TEST(Protocollo, UnchangedStatusRepeatsOnTheFourthTickAndEventsAlwaysPrint) {
  Frame f(prove::macDiElvio());
  f.protocollo->avvia();
  f.nuove();
  for (int giro = 0; giro < 2; ++giro) {
    f.tic(3);
    EXPECT_EQ(f.evento(), "-");
    f.tic(1);
    EXPECT_EQ(f.evento(), "null");
  }
  // An event line is printed even when the status did not change, and
  // restarts the count.
  f.protocollo->comando("stato");
  f.protocollo->comando("stato");
  // Both lines come out, so neither was dropped as a duplicate of the unchanged status.
  EXPECT_EQ(f.nuove().size(), 2u);
  f.tic(3);
  EXPECT_EQ(f.evento(), "-");
  f.tic(1);
  EXPECT_EQ(f.evento(), "null");
}

// After muting, one tick with no change prints nothing. A changed status prints on the very next
// tick instead of waiting for the fourth.
TEST(Protocollo, ChangedStatusPrintsAtOnce) {
  Frame f(prove::macDiElvio());
  f.protocollo->comando("muta");
  EXPECT_EQ(f.evento(), "mutato");
  f.tic(1);
  EXPECT_EQ(f.evento(), "-");
  // A new microphone arrives: the round mutes it, the status lists it.
  f.banco.mac.lista.push_back(prove::micUsb());
  f.tic(1);
  EXPECT_EQ(f.evento(), "null");
  // The names come out in alphabetical order, not in the order the bench added the devices.
  EXPECT_EQ(f.ultima["dispositivi"], nlohmann::json({"Mic USB", "Microfono MacBook Air"}));
  EXPECT_TRUE(f.banco.mutoDavvero("USB"));
}

// The hal's count of dispositivi queries tracks the round. While nothing is muted, the first three
// ticks make no query and the fourth does. Once muted, each tick adds exactly one query.
TEST(Protocollo, WhileNotMutedTheRoundRunsOnceASecond) {
  Frame f(prove::macDiElvio());
  f.tic(3);
  EXPECT_EQ(f.banco.hal.quante("dispositivi"), 0);
  f.tic(1);
  EXPECT_GT(f.banco.hal.quante("dispositivi"), 0);
  f.protocollo->comando("muta");
  const int prima = f.banco.hal.quante("dispositivi");
  f.tic(1);
  EXPECT_EQ(f.banco.hal.quante("dispositivi"), prima + 1);
}

TEST(Protocollo, MuteRightAfterAnUnblockIsRefusedWithoutTouchingTheEngine) {
  Frame f(prove::macDiElvio());
  f.bloccaInterno();
  f.banco.dispositivo(kInterno).obbedisce = true;
  f.tic(4);  // the round retries and the microphone comes back
  EXPECT_EQ(f.evento(), "riattivato");
  EXPECT_EQ(f.dettagli(), "il microfono si è riattivato al nuovo tentativo");

  // Snapshot of the hal call log, used to show that the refused muta makes no hal call.
  const std::size_t chiamate = f.banco.hal.registro.size();
  f.protocollo->comando("muta");
  EXPECT_EQ(f.evento(), "rifiutato");
  EXPECT_EQ(f.dettagli(), "riattivato adesso: ripremi fra un attimo per mutare");
  EXPECT_EQ(f.banco.hal.registro.size(), chiamate);

  // Advancing the bench clock by 1.6 lets the next muta through.
  f.banco.orologio.Avanza(1.6);
  f.protocollo->comando("muta");
  EXPECT_EQ(f.evento(), "mutato");
}

// commuta mutes when nothing is muted and unmutes when something is. With a device blocked but not
// muted, it unmutes everything, which also empties the engine's list of blocked devices.
TEST(Protocollo, CommutaPicksUnmuteUnmuteAllOrMute) {
  Frame f(prove::macDiElvio());
  f.protocollo->comando("commuta");
  EXPECT_EQ(f.evento(), "mutato");
  f.protocollo->comando("commuta");
  EXPECT_EQ(f.evento(), "riattivato");
  EXPECT_FALSE(f.banco.mutoDavvero(kInterno));

  f.bloccaInterno();
  f.banco.dispositivo(kInterno).obbedisce = true;
  // Blocked and not muted: "commuta" unmutes everything instead of muting.
  f.protocollo->comando("commuta");
  EXPECT_EQ(f.evento(), "riattivato");
  EXPECT_FALSE(f.banco.mutoDavvero(kInterno));
  EXPECT_TRUE(f.banco.muto.bloccati().empty());
}

// Right after avvia nothing is muted, so riattiva prints no line. After a muta it reports
// riattivato.
TEST(Protocollo, RiattivaPrintsOnlyWhenSomethingWasMutedOrChanged) {
  Frame f(prove::macDiElvio());
  f.protocollo->avvia();
  f.nuove();
  f.protocollo->comando("riattiva");
  EXPECT_EQ(f.evento(), "-");
  f.protocollo->comando("muta");
  f.nuove();
  f.protocollo->comando("riattiva");
  EXPECT_EQ(f.evento(), "riattivato");
}

// The mute was set on the bench directly, not by the engine. When the device ignores the unmute,
// dettagli names it and gives the manual steps to clear it.
TEST(Protocollo, RiattivaTuttoNamesTheOutsideMutesThatStay) {
  Frame f(prove::macDiElvio());
  f.banco.dispositivo(kInterno).muto = true;  // muted by someone else
  f.banco.dispositivo(kInterno).obbedisce = false;
  f.protocollo->comando("riattiva-tutto");
  EXPECT_EQ(f.evento(), "riattivazione-fallita");
  EXPECT_EQ(f.dettagli(),
            "«Microfono MacBook Air» resta muto (non l'ho mutato io e non obbedisce): "
            "Configurazione MIDI Audio → Ingresso → togli la spunta «Disattiva audio»");

  // Once the device obeys again, riattiva-tutto clears the outside mute as well.
  f.banco.dispositivo(kInterno).obbedisce = true;
  f.protocollo->comando("riattiva-tutto");
  EXPECT_EQ(f.evento(), "riattivato");
  EXPECT_FALSE(f.banco.mutoDavvero(kInterno));
}

// An unplugged device that stays muted makes riattiva-tutto report pendente, with a promise to
// unmute it when it comes back.
TEST(Protocollo, RiattivaTuttoWithAnUnpluggedDeviceIsPending) {
  std::vector<FintoHal::D> lista = prove::macDiElvio();
  lista.push_back(prove::micUsb());
  Frame f(lista);
  f.protocollo->comando("muta");
  f.nuove();
  f.banco.dispositivo("USB").presente = false;
  f.protocollo->comando("riattiva-tutto");
  EXPECT_EQ(f.evento(), "pendente");
  EXPECT_EQ(f.dettagli(), "«Mic USB» è scollegato ancora muto: lo riattivo appena lo ricolleghi");
}

// Unmuting one device from outside while protection is on makes the next round end the protection,
// turn the others back on and report riacceso.
TEST(Protocollo, RoundThatEndsTheProtectionSaysWhy) {
  Frame f(prove::macDiElvio());
  f.protocollo->comando("muta");
  f.nuove();
  f.banco.dispositivo(kInterno).muto = false;  // unmuted from outside
  f.tic(1);
  EXPECT_EQ(f.evento(), "riacceso");
  EXPECT_EQ(f.dettagli(),
            "«Microfono MacBook Air» è stato riattivato da fuori (un'altra app o "
            "Configurazione MIDI Audio): ho riacceso anche gli altri");
}

// When the round that ends protection also fails to unmute another device, the event is the
// failure. dettagli starts with the outside unmute and then adds the failure.
TEST(Protocollo, RoundThatEndsTheProtectionAndCannotUnmuteSaysBoth) {
  std::vector<FintoHal::D> lista = prove::macDiElvio();
  lista.push_back(prove::micUsb());
  Frame f(lista);
  f.protocollo->comando("muta");
  f.nuove();
  f.banco.dispositivo("USB").muto = false;  // unmuted from outside...
  f.banco.dispositivo(kInterno).obbedisce = false;  // ...and the other one sticks
  f.tic(1);
  EXPECT_EQ(f.evento(), "riattivazione-fallita");
  EXPECT_EQ(f.dettagli().rfind("«Mic USB» è stato riattivato da fuori", 0), 0u);
  EXPECT_NE(f.dettagli().find(" — NON sono riuscito a riattivare «Microfono MacBook Air»"),
            std::string::npos);
}

// One device is unplugged and the other is blocked. Once the blocked one obeys, the retry frees
// it, but the event is pendente, not riattivato, because the unplugged one is still muted.
TEST(Protocollo, RoundRetryThatFreesAMicWhileAnotherIsUnpluggedIsPending) {
  std::vector<FintoHal::D> lista = prove::macDiElvio();
  lista.push_back(prove::micUsb());
  Frame f(lista);
  f.protocollo->comando("muta");
  f.nuove();
  f.banco.dispositivo("USB").presente = false;
  f.banco.dispositivo(kInterno).obbedisce = false;
  f.protocollo->comando("riattiva");
  EXPECT_EQ(f.evento(), "riattivazione-fallita");
  // Still blocked: the round has nothing new to say, only the status is
  // repeated on the fourth tick.
  f.tic(3);
  EXPECT_EQ(f.evento(), "-");
  f.tic(1);
  EXPECT_EQ(f.evento(), "null");
  f.banco.dispositivo(kInterno).obbedisce = true;
  // Four ticks give the round its chance to run and retry.
  f.tic(4);
  EXPECT_EQ(f.evento(), "pendente");
  EXPECT_EQ(f.dettagli(), "«Mic USB» è scollegato ancora muto: lo riattivo appena lo ricolleghi");
}

// A device unplugged during riattiva does not stop the riattivato event. When it comes back muted
// and ignores the unmute, the round reports the failure by name.
TEST(Protocollo, RoundThatFindsAReturningDeviceDeafToTheUnmuteReportsIt) {
  std::vector<FintoHal::D> lista = prove::macDiElvio();
  lista.push_back(prove::micUsb());
  Frame f(lista);
  f.protocollo->comando("muta");
  f.nuove();
  f.banco.dispositivo("USB").presente = false;
  f.protocollo->comando("riattiva");
  EXPECT_EQ(f.evento(), "riattivato");
  // It comes back still muted, and ignores the unmute.
  f.banco.dispositivo("USB").presente = true;
  f.banco.dispositivo("USB").obbedisce = false;
  f.tic(4);
  EXPECT_EQ(f.evento(), "riattivazione-fallita");
  EXPECT_EQ(f.dettagli().rfind("NON sono riuscito a riattivare «Mic USB»", 0), 0u);
}

// All three exit reasons give one uscita line, leave the built-in microphone unmuted, record exit
// code 0 and set uscendo. dettagli pairs the reason text with whether an unmute was needed.
TEST(Protocollo, ExitUnmutesFirstAndNamesTheReason) {
  struct Caso {
    const char* nome;
    std::string motivo;
    bool muta;
    std::string dettagli;
  };
  const std::vector<Caso> casi = {
      {"end of input, not muted", kMotivoStdinChiuso, false, "stdin chiuso: l'app è uscita"},
      {"parent event, muted", kMotivoPadreMorto, true,
       "l'app è morta (evento sul processo padre): microfono riattivato"},
      {"signal", motivoSegnale(15), true, "segnale 15: microfono riattivato"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Frame f(prove::macDiElvio());
    if (caso.muta) f.protocollo->comando("muta");
    f.nuove();
    f.protocollo->esci(caso.motivo);
    EXPECT_EQ(f.evento(), "uscita");
    EXPECT_EQ(f.dettagli(), caso.dettagli);
    EXPECT_FALSE(f.banco.mutoDavvero(kInterno));
    EXPECT_EQ(f.codici, std::vector<int>{0});
    EXPECT_TRUE(f.protocollo->uscendo());
  }
}

// When the unmute fails on exit, dettagli says the device stays in the journal, and one journal
// file is left on the bench's disk.
TEST(Protocollo, ExitWithABlockedDeviceKeepsItInTheJournal) {
  Frame f(prove::macDiElvio());
  f.protocollo->comando("muta");
  f.banco.dispositivo(kInterno).obbedisce = false;
  f.nuove();
  f.protocollo->esci(motivoSegnale(2));
  EXPECT_EQ(f.evento(), "uscita");
  const std::string d = f.dettagli();
  EXPECT_EQ(d.rfind("segnale 2: NON sono riuscito a riattivare «Microfono MacBook Air»", 0), 0u);
  EXPECT_TRUE(d.ends_with(" — resta nel diario, ci riprovo alla prossima apertura"));
  EXPECT_EQ(f.banco.fileDiario(), std::vector<std::string>{"diario-900001.json"});
}

// A second exit while already exiting prints nothing but still calls termina with 0, so two codes
// are recorded.
TEST(Protocollo, SecondExitTriggerEndsAtOnceWithoutALine) {
  Frame f(prove::macDiElvio());
  f.protocollo->esci(kMotivoStdinChiuso);
  f.nuove();
  f.protocollo->esci(motivoSegnale(15));
  EXPECT_EQ(f.evento(), "-");
  EXPECT_EQ(f.codici, (std::vector<int>{0, 0}));
}

// Setting padre to 1 makes the next tick see a changed parent. The protocol treats that as the app
// having died: it unmutes and exits with 0.
TEST(Protocollo, TickNoticesAReparentedProcess) {
  Frame f(prove::macDiElvio());
  f.protocollo->comando("muta");
  f.nuove();
  f.padre = 1;
  f.tic(1);
  EXPECT_EQ(f.evento(), "uscita");
  EXPECT_EQ(f.dettagli(), "l'app è morta (padre diventato launchd): microfono riattivato");
  EXPECT_EQ(f.codici, std::vector<int>{0});
}

// A reason holding quotes, a backslash and a newline must still print as one line and parse back
// to exactly the same text.
TEST(Protocollo, DetailsWithQuotesAndLineBreaksStayOneLine) {
  Frame f(prove::macDiElvio());
  f.protocollo->esci("virgolette \"strane\"\\\n a capo");
  ASSERT_EQ(f.righe.size(), 1u);
  EXPECT_EQ(f.righe[0].find('\n'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(f.righe[0])["dettagli"], "virgolette \"strane\"\\\n a capo");
}

TEST(Rifila, TrimsUnicodeWhiteSpaceAndKeepsTheRest) {
  struct Caso {
    std::string dentro, fuori;
  };
  // Only whitespace code points are stripped, and only from the two ends. Inner blanks, multi-byte
  // letters, stray bytes and sequences cut short stay as they are.
  const std::vector<Caso> casi = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\xE3\x80\x80muta\xE2\x80\xA8", "muta"},    // ideographic space, line separator
      {"mu ta", "mu ta"},                          // inner blanks stay
      {"\xC3\xA8 ", "\xC3\xA8"},                   // a multi-byte letter is not a space
      {" \xFF", "\xFF"},                           // a stray byte stays as it is
      {"\xE2\x80", "\xE2\x80"},                    // cut sequence at the end
  };
  for (const Caso& c : casi) EXPECT_EQ(rifila(c.dentro), c.fuori) << c.dentro;
}

}  // namespace
}  // namespace zittofono
