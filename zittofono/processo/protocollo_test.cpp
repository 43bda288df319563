/*
 * Drives Protocollo on an in-memory bench of fake devices, journals, processes and clock, with
 * Cornice capturing printed lines, warnings and requested exit codes. Tests check the exact
 * start-up line, command trimming, the fourth-tick repeat, the once-a-second round while nothing
 * is muted, and the refusal right after an unblock. They also cover the three branches of commuta,
 * what each unmute or round says about unplugged, outside-unmuted or deaf devices, and the exit
 * sequence. Each case builds a fresh Cornice, so no state carries over.
 */
#include "processo/protocollo.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;
using prove::kUidMicInterno;


// A protocol on a bench, with everything it prints kept for the test.
class Cornice {
 public:
  // The bench is built before the protocol, which keeps references to its engine and processes;
  // 4242 is the parent recorded at start.
  explicit Cornice(std::vector<FintoHal::D> lista) : banco(std::move(lista)) {
    Uscite u;
    // These lambdas capture this, so a Cornice must stay where it was built.
    u.stampa = [this](const std::string& riga) { righe.push_back(riga); };
    u.avvisa = [this](const std::string& riga) { avvisi.push_back(riga); };
    u.termina = [this](int codice) { codici.push_back(codice); };
    protocollo = std::make_unique<Protocollo>(banco.muto, std::move(u), banco.processi, 4242);
  }

  // The lines printed since the last call, parsed.
  std::vector<nlohmann::json> Nuove() {
    // Each printed line must be a single line of JSON.
    std::vector<nlohmann::json> uscita;
    for (std::size_t i = lette_; i < righe.size(); ++i) {
      EXPECT_EQ(righe[i].find('\n'), std::string::npos);
      uscita.push_back(nlohmann::json::parse(righe[i]));
    }
    lette_ = righe.size();
    return uscita;
  }
  // The single new line's event ("-" when there is none, "null" for null).
  std::string Evento() {
    const std::vector<nlohmann::json> n = Nuove();
    // Returning "più righe" makes a test that expected one line fail visibly; ultima changes only
    // when exactly one line came.
    if (n.size() != 1) return n.empty() ? "-" : "più righe";
    ultima = n[0];
    return n[0]["evento"].is_null() ? "null" : n[0]["evento"].get<std::string>();
  }
  // Gives "?" when no single line has been read yet, or when that line lacks dettagli.
  std::string Dettagli() const { return ultima.value("dettagli", "?"); }
  void tic(int volte) {
    for (int i = 0; i < volte; ++i) protocollo->tic();
  }
  // Mutes the built-in microphone, then makes its driver ignore the unmute
  // and asks for one: it stays blocked.
  void BloccaInterno() {
    protocollo->Comando("muta");
    Nuove();
    // From here on the fake driver ignores the unmute, so the next unmute leaves the microphone
    // blocked.
    banco.DispositivoFinto(kUidMicInterno).obbedisce = false;
    protocollo->Comando("riattiva");
    EXPECT_EQ(Evento(), "riattivazione-fallita");
  }

  BancoInMemoria banco;
  std::vector<std::string> righe;
  std::vector<std::string> avvisi;
  std::vector<int> codici;
  std::unique_ptr<Protocollo> protocollo;
  nlohmann::json ultima;

 private:
  // Index of the first line that Nuove has not yet returned.
  std::size_t lette_ = 0;
};

TEST(Protocollo, StartUpLineOnAPlainMac) {
  Cornice f({prove::MicInterno()});
  f.protocollo->Avvia();
  ASSERT_EQ(f.righe.size(), 1u);
  // Keys come out in alphabetical order, and dettagli is empty because no journal was adopted.
  EXPECT_EQ(f.righe[0],
            R"({"accesi_in_uso":[],"bloccati":[],"bloccati_in_uso":[],"dettagli":"",)"
            R"("disponibile":true,"dispositivi":[],"errori":[],"esterni":[],"evento":"avvio",)"
            R"("motivo":"","muto":false,"pendenti":[]})");
}

TEST(Protocollo, StartUpAdoptsAStaleJournalAndSaysSo) {
  Cornice f(prove::macDiElvio());
  // A dead instance muted the built-in microphone and left its journal.
  f.banco.DispositivoFinto(kUidMicInterno).muto = true;
  // A second Diari on the same bench writes a journal under another process id, as a dead instance
  // would have left it.
  Diari morto(prove::kCartella, 900002, f.banco.disco, f.banco.processi, f.banco.orologio);
  ASSERT_TRUE(morto.scrivi({VoceDiario{kUidMicInterno, "Microfono MacBook Air", {0}}}));
  f.protocollo->Avvia();
  EXPECT_EQ(f.Evento(), "avvio");
  EXPECT_EQ(f.Dettagli(),
            "riattivati i microfoni lasciati muti da una sessione precedente (1)");
  EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));  // the first round unmuted it
  // The start-up detail's count and adottateAllAvvio agree.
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
  // Trimming also removes a no-break space, and comparison after it is exact. Unknown words are
  // echoed untrimmed on standard error, with nothing on standard output.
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
    Cornice f(prove::macDiElvio());
    f.protocollo->Comando(caso.riga);
    EXPECT_EQ(f.Evento(), caso.evento);
    if (caso.avviso.empty()) {
      EXPECT_TRUE(f.avvisi.empty());
    } else {
      EXPECT_EQ(f.avvisi, std::vector<std::string>{caso.avviso});
    }
    // None of these commands ends the process.
    EXPECT_TRUE(f.codici.empty());
  }
}

TEST(Protocollo, TruncatedLineIsUnknownWhateverItStartsWith) {
  Cornice f(prove::macDiElvio());
  // The text alone would be a valid word; the flag makes it unknown, and the microphone stays
  // unmuted.
  f.protocollo->Comando("muta", /*troncata=*/true);
  EXPECT_EQ(f.Evento(), "-");
  EXPECT_EQ(f.avvisi, std::vector<std::string>{"[zittofono] comando sconosciuto: muta"});
  EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));
}

TEST(Protocollo, UnchangedStatusRepeatsOnTheFourthTickAndEventsAlwaysPrint) {
  Cornice f(prove::macDiElvio());
  f.protocollo->Avvia();
  f.Nuove();
  // The count is 0 after the start-up line: ticks 1 to 3 print nothing, and tick 4 repeats the
  // unchanged status with a null event. The second pass shows the count restarting after that
  // repeat.
  for (int giro = 0; giro < 2; ++giro) {
    f.tic(3);
    EXPECT_EQ(f.Evento(), "-");
    f.tic(1);
    EXPECT_EQ(f.Evento(), "null");
  }
  // An event line is printed even when the status did not change, and
  // restarts the count.
  f.protocollo->Comando("stato");
  f.protocollo->Comando("stato");
  // Both lines print although they are identical.
  EXPECT_EQ(f.Nuove().size(), 2u);
  f.tic(3);
  EXPECT_EQ(f.Evento(), "-");
  f.tic(1);
  EXPECT_EQ(f.Evento(), "null");
}

TEST(Protocollo, ChangedStatusPrintsAtOnce) {
  Cornice f(prove::macDiElvio());
  f.protocollo->Comando("muta");
  EXPECT_EQ(f.Evento(), "mutato");
  // With a mute wanted every tick runs a round; nothing changed, so nothing is printed.
  f.tic(1);
  EXPECT_EQ(f.Evento(), "-");
  // A new microphone arrives: the round mutes it, the status lists it.
  f.banco.mac.lista.push_back(prove::MicUsb());
  // The first tick after the change prints, without waiting for the fourth.
  f.tic(1);
  EXPECT_EQ(f.Evento(), "null");
  EXPECT_EQ(f.ultima["dispositivi"], nlohmann::json({"Mic USB", "Microfono MacBook Air"}));
  EXPECT_TRUE(f.banco.MutoDavvero("USB"));
}

TEST(Protocollo, WhileNotMutedTheRoundRunsOnceASecond) {
  Cornice f(prove::macDiElvio());
  // No mute is wanted, so ticks 1 to 3 run no round and the HAL was never asked for devices.
  f.tic(3);
  EXPECT_EQ(f.banco.hal.Quante("dispositivi"), 0);
  f.tic(1);
  EXPECT_GT(f.banco.hal.Quante("dispositivi"), 0);
  f.protocollo->Comando("muta");
  const int prima = f.banco.hal.Quante("dispositivi");
  // With a mute wanted each tick runs one round, which asks for the device list exactly once.
  f.tic(1);
  EXPECT_EQ(f.banco.hal.Quante("dispositivi"), prima + 1);
}

TEST(Protocollo, MuteRightAfterAnUnblockIsRefusedWithoutTouchingTheEngine) {
  Cornice f(prove::macDiElvio());
  f.BloccaInterno();
  f.banco.DispositivoFinto(kUidMicInterno).obbedisce = true;
  // Four ticks are needed because, with no mute wanted, only the fourth runs the round.
  f.tic(4);  // the round retries and the microphone comes back
  EXPECT_EQ(f.Evento(), "riattivato");
  EXPECT_EQ(f.Dettagli(), "il microfono si è riattivato al nuovo tentativo");

  // The HAL call log must not grow, since the refusal comes before the engine.
  const std::size_t chiamate = f.banco.hal.registro.size();
  f.protocollo->Comando("muta");
  EXPECT_EQ(f.Evento(), "rifiutato");
  EXPECT_EQ(f.Dettagli(), "riattivato adesso: ripremi fra un attimo per mutare");
  EXPECT_EQ(f.banco.hal.registro.size(), chiamate);

  // After 1.6 s the refusal no longer applies.
  f.banco.orologio.Avanza(1.6);
  f.protocollo->Comando("muta");
  EXPECT_EQ(f.Evento(), "mutato");
}

TEST(Protocollo, CommutaPicksUnmuteUnmuteAllOrMute) {
  Cornice f(prove::macDiElvio());
  // The first press mutes and the second undoes it.
  f.protocollo->Comando("commuta");
  EXPECT_EQ(f.Evento(), "mutato");
  f.protocollo->Comando("commuta");
  EXPECT_EQ(f.Evento(), "riattivato");
  EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));

  f.BloccaInterno();
  f.banco.DispositivoFinto(kUidMicInterno).obbedisce = true;
  // Blocked and not muted: "commuta" unmutes everything instead of muting.
  f.protocollo->Comando("commuta");
  EXPECT_EQ(f.Evento(), "riattivato");
  EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));
  EXPECT_TRUE(f.banco.muto.bloccati().empty());
}

TEST(Protocollo, RiattivaPrintsOnlyWhenSomethingWasMutedOrChanged) {
  Cornice f(prove::macDiElvio());
  f.protocollo->Avvia();
  f.Nuove();
  f.protocollo->Comando("riattiva");
  // Nothing is muted and the status is unchanged since start-up, so no line is printed.
  EXPECT_EQ(f.Evento(), "-");
  f.protocollo->Comando("muta");
  f.Nuove();
  f.protocollo->Comando("riattiva");
  EXPECT_EQ(f.Evento(), "riattivato");
}

TEST(Protocollo, RiattivaTuttoNamesTheOutsideMutesThatStay) {
  Cornice f(prove::macDiElvio());
  // This mute was not made by the engine, and it ignores the unmute.
  f.banco.DispositivoFinto(kUidMicInterno).muto = true;  // muted by someone else
  f.banco.DispositivoFinto(kUidMicInterno).obbedisce = false;
  f.protocollo->Comando("riattiva-tutto");
  EXPECT_EQ(f.Evento(), "riattivazione-fallita");
  EXPECT_EQ(f.Dettagli(),
            "«Microfono MacBook Air» resta muto (non l'ho mutato io e non obbedisce): "
            "Configurazione MIDI Audio → Ingresso → togli la spunta «Disattiva audio»");

  f.banco.DispositivoFinto(kUidMicInterno).obbedisce = true;
  // Once the device obeys, unmute-all also clears the outside mute.
  f.protocollo->Comando("riattiva-tutto");
  EXPECT_EQ(f.Evento(), "riattivato");
  EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));
}

// The line an unmute or a round prints after a mute, when devices are
// unplugged, unmuted from outside or deaf to the unmute. Each case starts
// muted on Elvio's Mac, with a USB microphone when `conUsb`; a detail is
// matched whole, at its start or anywhere in it.
struct CasoDopoMuto {
  const char* nome;
  bool conUsb;
  std::function<void(Cornice&)> agisci;
  std::string evento;
  std::vector<std::string> interi, inizi, parti;
};

TEST(Protocollo, LineAfterAMuteNamesWhatHappenedToEachDevice) {
  const std::vector<CasoDopoMuto> casi = {
      {"riattiva-tutto with an unplugged device is pending", true,
       [](Cornice& f) {
         f.banco.DispositivoFinto("USB").presente = false;
         f.protocollo->Comando("riattiva-tutto");
       },
       "pendente",
       {"«Mic USB» è scollegato ancora muto: lo riattivo appena lo ricolleghi"}, {}, {}},
      {"a round that ends the protection says why", false,
       [](Cornice& f) {
         f.banco.DispositivoFinto(kUidMicInterno).muto = false;  // unmuted from outside
         // With a mute wanted, one tick runs a round, which notices the outside unmute and turns
         // the other devices back on.
         f.tic(1);
       },
       "riacceso",
       {"«Microfono MacBook Air» è stato riattivato da fuori (un'altra app o "
        "Configurazione MIDI Audio): ho riacceso anche gli altri"},
       {}, {}},
      {"a round that ends the protection and cannot unmute says both", true,
       [](Cornice& f) {
         f.banco.DispositivoFinto("USB").muto = false;  // unmuted from outside...
         f.banco.DispositivoFinto(kUidMicInterno).obbedisce = false;  // ...and the other one sticks
         // The detail is the round's message, then " — ", then the reason the built-in microphone
         // stays blocked.
         f.tic(1);
       },
       "riattivazione-fallita", {}, {"«Mic USB» è stato riattivato da fuori"},
       {" — NON sono riuscito a riattivare «Microfono MacBook Air»"}},
      {"a round that finds a returning device deaf to the unmute reports it", true,
       [](Cornice& f) {
         f.banco.DispositivoFinto("USB").presente = false;
         f.protocollo->Comando("riattiva");
         // riattiva reports success even with the USB microphone unplugged, while riattiva-tutto
         // in the first case says pendente.
         EXPECT_EQ(f.Evento(), "riattivato");
         // It comes back still muted, and ignores the unmute.
         f.banco.DispositivoFinto("USB").presente = true;
         f.banco.DispositivoFinto("USB").obbedisce = false;
         // Four ticks are needed because no mute is wanted any more.
         f.tic(4);
       },
       "riattivazione-fallita", {}, {"NON sono riuscito a riattivare «Mic USB»"}, {}},
      {"a round retry that frees a mic while another is unplugged is pending", true,
       [](Cornice& f) {
         f.banco.DispositivoFinto("USB").presente = false;
         f.banco.DispositivoFinto(kUidMicInterno).obbedisce = false;
         f.protocollo->Comando("riattiva");
         EXPECT_EQ(f.Evento(), "riattivazione-fallita");
         // Still blocked: the round has nothing new to say, only the status
         // is repeated on the fourth tick.
         f.tic(3);
         EXPECT_EQ(f.Evento(), "-");
         f.tic(1);
         EXPECT_EQ(f.Evento(), "null");
         f.banco.DispositivoFinto(kUidMicInterno).obbedisce = true;
         // The round frees the built-in microphone while USB is still unplugged, so the late
         // success is reported as pending.
         f.tic(4);
       },
       "pendente",
       {"«Mic USB» è scollegato ancora muto: lo riattivo appena lo ricolleghi"}, {}, {}},
  };
  for (const CasoDopoMuto& c : casi) {
    SCOPED_TRACE(c.nome);
    std::vector<FintoHal::D> lista = prove::macDiElvio();
    if (c.conUsb) lista.push_back(prove::MicUsb());
    Cornice f(lista);
    // Every case starts from a mute, with its lines discarded.
    f.protocollo->Comando("muta");
    f.Nuove();
    c.agisci(f);
    EXPECT_EQ(f.Evento(), c.evento);
    for (const std::string& d : c.interi) EXPECT_EQ(f.Dettagli(), d);
    // rfind at position 0 checks that the detail starts with d.
    for (const std::string& d : c.inizi) EXPECT_EQ(f.Dettagli().rfind(d, 0), 0u) << f.Dettagli();
    for (const std::string& d : c.parti) {
      EXPECT_NE(f.Dettagli().find(d), std::string::npos) << f.Dettagli();
    }
  }
}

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
      {"signal", MotivoSegnale(15), true, "segnale 15: microfono riattivato"},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    Cornice f(prove::macDiElvio());
    // Without a mute the detail is the bare reason; with one, ": microfono riattivato" follows.
    if (caso.muta) f.protocollo->Comando("muta");
    f.Nuove();
    f.protocollo->esci(caso.motivo);
    EXPECT_EQ(f.Evento(), "uscita");
    EXPECT_EQ(f.Dettagli(), caso.dettagli);
    EXPECT_FALSE(f.banco.MutoDavvero(kUidMicInterno));
    // termina is called once, with 0, and the microphone ends unmuted in every case.
    EXPECT_EQ(f.codici, std::vector<int>{0});
    EXPECT_TRUE(f.protocollo->uscendo());
  }
}

TEST(Protocollo, ExitWithABlockedDeviceKeepsItInTheJournal) {
  Cornice f(prove::macDiElvio());
  f.protocollo->Comando("muta");
  // The driver now ignores the unmute, so the exit's unmute fails.
  f.banco.DispositivoFinto(kUidMicInterno).obbedisce = false;
  f.Nuove();
  f.protocollo->esci(MotivoSegnale(2));
  EXPECT_EQ(f.Evento(), "uscita");
  const std::string d = f.Dettagli();
  EXPECT_EQ(d.rfind("segnale 2: NON sono riuscito a riattivare «Microfono MacBook Air»", 0), 0u);
  EXPECT_TRUE(d.ends_with(" — resta nel diario, ci riprovo alla prossima apertura"));
  // The journal file stays on disk for the next start to adopt.
  EXPECT_EQ(f.banco.FileDiario(), std::vector<std::string>{"diario-900001.json"});
}

TEST(Protocollo, SecondExitTriggerEndsAtOnceWithoutALine) {
  Cornice f(prove::macDiElvio());
  f.protocollo->esci(kMotivoStdinChiuso);
  f.Nuove();
  // The second call prints nothing and asks for termination again, with 0.
  f.protocollo->esci(MotivoSegnale(15));
  EXPECT_EQ(f.Evento(), "-");
  EXPECT_EQ(f.codici, (std::vector<int>{0, 0}));
}

TEST(Protocollo, TickNoticesAReparentedProcess) {
  Cornice f(prove::macDiElvio());
  f.protocollo->Comando("muta");
  f.Nuove();
  // Reporting parent 1 makes the next tick exit with the launchd reason, unmuting first.
  f.banco.processi.padre = 1;
  f.tic(1);
  EXPECT_EQ(f.Evento(), "uscita");
  EXPECT_EQ(f.Dettagli(), "l'app è morta (padre diventato launchd): microfono riattivato");
  EXPECT_EQ(f.codici, std::vector<int>{0});
}

TEST(Protocollo, DetailsWithQuotesAndLineBreaksStayOneLine) {
  Cornice f(prove::macDiElvio());
  // The reason holds quotes, a backslash and a newline.
  f.protocollo->esci("virgolette \"strane\"\\\n a capo");
  ASSERT_EQ(f.righe.size(), 1u);
  EXPECT_EQ(f.righe[0].find('\n'), std::string::npos);
  // JSON escaping keeps the line whole, and parsing gives back the exact text.
  EXPECT_EQ(nlohmann::json::parse(f.righe[0])["dettagli"], "virgolette \"strane\"\\\n a capo");
}

TEST(Rifila, TrimsUnicodeWhiteSpaceAndKeepsTheRest) {
  struct Caso {
    std::string dentro, fuori;
  };
  // Only white space at the ends is removed, multi-byte Unicode spaces included; letters, stray
  // bytes and cut sequences are left as they are.
  const std::vector<Caso> casi = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\xE3\x80\x80muta\xE2\x80\xA8", "muta"},    // ideographic space, line separator
      {"mu ta", "mu ta"},                          // inner blanks stay
      {"\xC3\xA8 ", "\xC3\xA8"},                   // a multi-byte letter is not a space
      {" \xFF", "\xFF"},                           // a stray byte stays as it is
      {"\xE2\x80", "\xE2\x80"},                    // cut sequence at the end
  };
  for (const Caso& c : casi) EXPECT_EQ(Rifila(c.dentro), c.fuori) << c.dentro;
}

}  // namespace
}  // namespace zittofono
