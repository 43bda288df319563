// The built zittofono, run as the host app runs it, on a fake Mac file that
// the test edits while the program runs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "autotest/autotest_banco.h"
#include "comune/prove/cartella_temporanea.h"
#include "prove/e2e_aiuti.h"

namespace zittofono::e2e {
namespace {

using D = FintoHal::D;

using autotest_banco::kUidMicInterno;
using comune::prove::CartellaTemporanea;
using comune::prove::Esegui;
using comune::prove::OpzioniFiglio;
using comune::prove::Programma;

// Each test gets its own fixture: a temporary folder holding the fake Mac file and the path the
// program is given for its journals, with the fake Mac seeded before any program starts.
class E2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every path below lives inside this folder, so the test stops here if the folder could not be
    // made.
    ASSERT_TRUE(cartella_.Valida());
    mac_ = cartella_ / "mac.json";
    diari_ = cartella_ / "diari";
    // Only the journal folder's path is set here, and nothing creates it; the program makes it
    // itself. The list-mode test relies on this when it checks that the folder is still missing.
    ScriviMac(mac_, autotest_banco::macDiElvio());
  }

  // The journal folder always ends up at argomenti[4], because extra flags are appended after it.
  // For example, Opzioni({"--ripristina"}) gives {zittofono, --hal-finto, mac.json, --diario,
  // diari, --ripristina}.
  OpzioniFiglio Opzioni(std::vector<std::string> extra = {}) {
    OpzioniFiglio o;
    o.argomenti = {Programma("zittofono"), "--hal-finto", mac_.string(), "--diario",
                   diari_.string()};
    o.argomenti.insert(o.argomenti.end(), extra.begin(), extra.end());
    return o;
  }
  // Starts the guard and reads its "avvio" line.
  // Starts the guard and reads its "avvio" line; null when it cannot start.
  std::unique_ptr<Figlio> Avvia(std::optional<nlohmann::json>* avvio = nullptr) {
    return AvviaCon(Opzioni(), avvio);
  }
  std::unique_ptr<Figlio> AvviaCon(const OpzioniFiglio& o,
                                   std::optional<nlohmann::json>* avvio = nullptr) {
    // A failed start records a non-fatal failure and returns the null pointer, so callers decide
    // whether to stop.
    std::unique_ptr<Figlio> f = Figlio::Avvia(o);
    EXPECT_TRUE(f) << "zittofono did not start";
    if (!f) return f;
    std::optional<nlohmann::json> prima = RigaOggetto(*f);
    // The first stdout line must be the startup event; otherwise the failure message shows that
    // line's dettagli.
    EXPECT_TRUE(prima && (*prima)["evento"] == "avvio") << Dettagli(prima);
    // The startup line is handed back only on request, for tests that inspect what the program
    // adopted at start.
    if (avvio != nullptr) *avvio = prima;
    return f;
  }
  static std::optional<nlohmann::json> Comando(Figlio& f, const std::string& parola,
                                               const std::string& evento) {
    // The word is sent with its newline, since the program reads line by line; then the line
    // carrying the expected event is awaited.
    EXPECT_TRUE(f.Scrivi(parola + "\n"));
    return AttendiEvento(f, evento);
  }
  // Runs a one-shot mode to its end: its stdout lines and exit code.
  static std::pair<std::vector<std::string>, std::optional<int>> UnaVolta(
      const OpzioniFiglio& o) {
    const comune::prove::Esito esito = Esegui(o);
    std::vector<std::string> righe;
    std::istringstream uscita(esito.out);
    // getline yields no empty trailing entry for the final newline. For example, the output
    // "a\nb\n" gives {"a", "b"}.
    for (std::string r; std::getline(uscita, r);) righe.push_back(r);
    return {righe, esito.codice};
  }

  CartellaTemporanea cartella_{"zittofono-e2e"};
  std::filesystem::path mac_;
  std::filesystem::path diari_;
};

TEST_F(E2e, MuteFollowsTheHardwareAndEndsOnAnOutsideUnmute) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), true);
  // While muted, exactly one journal exists, named after the guard's pid.
  EXPECT_EQ(DiariIn(diari_), std::vector<std::string>{"diario-" + std::to_string(f->Pid()) +
                                                      ".json"});

  // A new microphone while muted: muted at once, and the status says so.
  std::vector<D> lista = LeggiMac(mac_);
  // Rewriting the file with one more device plays the part of plugging in a USB microphone.
  lista.push_back(autotest_banco::MicUsb());
  ScriviMac(mac_, lista);
  // Status lines carry the device list; waiting for the one that names both microphones shows the
  // new one was picked up.
  const auto conUsb = Attendi(*f, [](const nlohmann::json& j) {
    return j["dispositivi"] == nlohmann::json({"Mic USB", "Microfono MacBook Air"});
  });
  ASSERT_TRUE(conUsb);
  EXPECT_TRUE(conUsb->at("evento").is_null());
  EXPECT_EQ(MutoNelFile(mac_, "USB"), true);

  // Someone unmutes the built-in microphone: the protection ends, the USB
  // microphone comes back too.
  CambiaMac(mac_, kUidMicInterno, [](D& d) { d.muto = false; });
  const auto riacceso = AttendiEvento(*f, "riacceso");
  ASSERT_TRUE(riacceso);
  EXPECT_EQ(Dettagli(riacceso),
            "«Microfono MacBook Air» è stato riattivato da fuori (un'altra app o Configurazione "
            "MIDI Audio): ho riacceso anche gli altri");
  // The outside unmute of one microphone also unmutes the others, and the journal goes away with
  // the protection.
  EXPECT_EQ(MutoNelFile(mac_, "USB"), false);
  EXPECT_TRUE(DiariIn(diari_).empty());

  // Closing stdin is how the guard sees the host app exit; it still answers with an exit line and
  // code 0.
  f->ChiudiStdin();
  const auto uscita = AttendiEvento(*f, "uscita");
  EXPECT_EQ(Dettagli(uscita), "stdin chiuso: l'app è uscita");
  EXPECT_EQ(f->AttendiUscita(), 0);
}

TEST_F(E2e, BlockingDeviceArrivingEndsTheMute) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  std::vector<D> lista = LeggiMac(mac_);
  // lista[0] is the built-in microphone. Taking its default flag leaves the added AirPods as the
  // default input, which the expected message names as the reason the mute ends.
  lista[0].predefinito = false;
  lista.push_back(autotest_banco::AirPods());
  ScriviMac(mac_, lista);
  const auto riacceso = AttendiEvento(*f, "riacceso");
  EXPECT_EQ(Dettagli(riacceso),
            "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
  // And a new mute is refused while they are there.
  const auto rifiutato = Comando(*f, "muta", "rifiutato");
  EXPECT_EQ(Dettagli(rifiutato),
            "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
}

TEST_F(E2e, DriverIgnoringTheUnmuteIsRetriedUntilItObeys) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  // With obbedisce false, the fake driver ignores mute writes, so the unmute below cannot take
  // effect.
  CambiaMac(mac_, kUidMicInterno, [](D& d) { d.obbedisce = false; });
  const auto fallita = Comando(*f, "riattiva", "riattivazione-fallita");
  ASSERT_TRUE(fallita);
  EXPECT_EQ(Dettagli(fallita).rfind("NON sono riuscito a riattivare «Microfono MacBook Air»", 0),
            0u);
  EXPECT_EQ((*fallita)["bloccati"], nlohmann::json({"Microfono MacBook Air"}));
  // The journal stays while a microphone is blocked, so a later restore could still unmute it.
  EXPECT_EQ(DiariIn(diari_).size(), 1u);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), true);

  // No new command is sent: the guard's own retry picks up the obedient driver.
  CambiaMac(mac_, kUidMicInterno, [](D& d) { d.obbedisce = true; });
  const auto riattivato = AttendiEvento(*f, "riattivato");
  EXPECT_EQ(Dettagli(riattivato), "il microfono si è riattivato al nuovo tentativo");
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
  EXPECT_TRUE(DiariIn(diari_).empty());
}

TEST_F(E2e, KilledWhileMutedThenRestoredThenAdoptedAtStart) {
  // First crash: a restore run undoes it.
  {
    auto f = Avvia();
    ASSERT_TRUE(Comando(*f, "muta", "mutato"));
    f->Segnale(SIGKILL);
    // Death by signal is reported as 128 plus the signal number.
    EXPECT_EQ(f->AttendiUscita(), 128 + SIGKILL);
  }
  // SIGKILL gives the guard no chance to unmute, so both the muted microphone and its journal
  // remain.
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), true);
  ASSERT_EQ(DiariIn(diari_).size(), 1u);
  // Restore mode runs once: it reads the journals, unmutes, prints a single line and exits.
  auto [righe, codice] = UnaVolta(Opzioni({"--ripristina"}));
  ASSERT_EQ(righe.size(), 1u);
  const nlohmann::json ripristino = nlohmann::json::parse(righe[0]);
  EXPECT_EQ(ripristino["evento"], "ripristino");
  EXPECT_EQ(ripristino["adottate"], 1);
  EXPECT_EQ(ripristino["dettagli"], "voci dei diari: 1");
  EXPECT_EQ(codice, 0);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
  EXPECT_TRUE(DiariIn(diari_).empty());

  // Nothing left: a second restore says so.
  std::tie(righe, codice) = UnaVolta(Opzioni({"--ripristina"}));
  ASSERT_EQ(righe.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(righe[0])["dettagli"], "niente da riattivare");
  EXPECT_EQ(codice, 0);

  // Second crash: the next normal start adopts and unmutes.
  {
    auto f = Avvia();
    ASSERT_TRUE(Comando(*f, "muta", "mutato"));
    f->Segnale(SIGKILL);
    EXPECT_EQ(f->AttendiUscita(), 128 + SIGKILL);
  }
  std::optional<nlohmann::json> avvio;
  // This time no restore run happens; the normal start itself adopts the leftover journal and says
  // so in its startup line.
  auto f = Avvia(&avvio);
  EXPECT_EQ(Dettagli(avvio),
            "riattivati i microfoni lasciati muti da una sessione precedente (1)");
  EXPECT_EQ((*avvio)["muto"], false);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
  EXPECT_TRUE(DiariIn(diari_).empty());
}

TEST_F(E2e, TerminationSignalsUnmuteAndExitZero) {
  // Each signal gets a fresh guard; SCOPED_TRACE tags any failure with the signal number.
  for (const int numero : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(numero);
    auto f = Avvia();
    ASSERT_TRUE(Comando(*f, "muta", "mutato"));
    f->Segnale(numero);
    const auto uscita = AttendiEvento(*f, "uscita");
    EXPECT_EQ(Dettagli(uscita), "segnale " + std::to_string(numero) + ": microfono riattivato");
    // A handled termination signal ends with code 0, not 128 plus the signal number.
    EXPECT_EQ(f->AttendiUscita(), 0);
    EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
    EXPECT_TRUE(DiariIn(diari_).empty());
  }
}

TEST_F(E2e, ParentDeathEndsTheProgramWithinASecond) {
  // Orphans come back to this process, so the program can be reaped here.
  comune::prove::AdozioneOrfani adozione;
  // Without a subreaper, the orphaned program would be reparented away from this process, which
  // could then neither wait for it nor read its exit code.
  if (!adozione.Attiva()) {
    GTEST_SKIP() << "this system has no subreaper: the orphaned program could not be reaped here";
  }
  OpzioniFiglio o = Opzioni();
  // An intermediate parent sits between the test and the program; killing it plays the host app
  // dying.
  o.conPadreIntermedio = true;
  std::unique_ptr<Figlio> figlio = Figlio::Avvia(o);
  ASSERT_TRUE(figlio);
  Figlio& f = *figlio;
  ASSERT_TRUE(AttendiEvento(f, "avvio"));
  ASSERT_TRUE(Comando(f, "muta", "mutato"));

  ASSERT_TRUE(f.UccidiPadre());
  // The one-second budget starts at the parent's death and covers both the exit line and the end
  // of stdout.
  const auto inizio = Monotono::now();
  const auto uscita = AttendiEvento(f, "uscita", milliseconds(1000));
  ASSERT_TRUE(uscita) << "no exit line within a second";
  EXPECT_TRUE(f.FineStdout(milliseconds(1000)));
  EXPECT_LT(Monotono::now() - inizio, milliseconds(1000));
  // rfind at position 0 is a prefix test: the part in parentheses varies.
  EXPECT_EQ(Dettagli(uscita).rfind("l'app è morta (", 0), 0u) << Dettagli(uscita);
  EXPECT_TRUE(Dettagli(uscita).ends_with(": microfono riattivato"));
  EXPECT_EQ(f.AttendiUscita(), 0);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
}

TEST_F(E2e, CommandsDuringALongRoundWaitAndKeepTheirOrder) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  // The unmute of a deaf driver costs three read-back budgets: the words
  // sent with it wait on the queue, then run in order.
  CambiaMac(mac_, kUidMicInterno, [](D& d) { d.obbedisce = false; });
  // All four words arrive in one write while the round is still busy with the deaf driver's
  // unmute.
  ASSERT_TRUE(f->Scrivi("riattiva\nstato\nriattiva-esterni\nstato\n"));
  std::vector<std::string> eventi;
  for (int i = 0; i < 4; ++i) {
    // Status-only lines have a null evento and are skipped; only answers to the four words are
    // collected.
    const auto j = Attendi(*f, [](const nlohmann::json& r) { return !r["evento"].is_null(); });
    ASSERT_TRUE(j);
    eventi.push_back((*j)["evento"]);
    EXPECT_EQ((*j)["bloccati"], nlohmann::json({"Microfono MacBook Air"}));
  }
  EXPECT_EQ(eventi, (std::vector<std::string>{"riattivazione-fallita", "stato",
                                              "esterni-riattivati", "stato"}));
  // While blocked, every round retries for a read-back budget; words keep
  // coming, spread over many rounds (each sent once the previous one was
  // answered), and each gets its line, whole and in order.
  for (int stati = 0; stati < 30; ++stati) {
    ASSERT_TRUE(f->Scrivi("stato\n"));
    ASSERT_TRUE(AttendiEvento(*f, "stato")) << "word " << stati;
  }
  // righe holds every stdout line read. Each must parse as a whole object, so no answer was split
  // or interleaved.
  for (const std::string& r : f->righe) {
    EXPECT_TRUE(nlohmann::json::parse(r, nullptr, false).is_object()) << r;
  }
}

TEST_F(E2e, BadInputNeverStopsTheProgram) {
  auto f = Avvia();
  // A wrongly capitalised word, an empty line, a spaces-only line and a word with invalid UTF-8
  // bytes.
  ASSERT_TRUE(f->Scrivi("Muta\n\n   \nboh\xFF\xFE\n"));
  ASSERT_TRUE(f->Scrivi(std::string(300000, 'a') + "\n"));
  // The length argument keeps the embedded NUL, which a plain literal would cut at.
  ASSERT_TRUE(f->Scrivi(std::string("mu\0ta\n", 6)));
  // Blank lines answer with the status.
  EXPECT_TRUE(AttendiEvento(*f, "stato"));
  EXPECT_TRUE(AttendiEvento(*f, "stato"));
  // Surrounding spaces do not stop the word from being recognised as muta.
  ASSERT_TRUE(Comando(*f, " muta ", "mutato"));
  EXPECT_TRUE(f->AttendiStderr("[zittofono] comando sconosciuto: Muta\n"));
  EXPECT_TRUE(f->AttendiStderr("[zittofono] comando sconosciuto: boh\xFF\xFE\n"));
  // Only a prefix is expected: the report of the long line is shortened.
  EXPECT_TRUE(f->AttendiStderr("[zittofono] comando sconosciuto: aaaa"));
  // The very long line is reported cut, never whole.
  EXPECT_LT(f->Stderr().size(), 100000u);
  for (const std::string& r : f->righe) {
    EXPECT_TRUE(nlohmann::json::parse(r, nullptr, false).is_object()) << r;
  }
}

TEST_F(E2e, UnreadableFakeMacKeepsTheLastGoodState) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  // With the file removed, the guard reports it as unreadable and keeps its last known state.
  std::filesystem::remove(mac_);
  EXPECT_TRUE(f->AttendiStderr("[zittofono] Mac finto illeggibile (" + mac_.string() + "): "));
  const auto stato = Comando(*f, "stato", "stato");
  ASSERT_TRUE(stato);
  EXPECT_EQ((*stato)["muto"], true);
  EXPECT_EQ((*stato)["dispositivi"], nlohmann::json({"Microfono MacBook Air"}));

  {
    // The truncated JSON is written in place, not atomically, so the guard sees a malformed file.
    std::ofstream(mac_) << "[{\"uid\": garbage";
  }
  // The search starts past earlier stderr, so the report from the removal does not count a second
  // time.
  const std::size_t prima = f->Stderr().size();
  // The line itself is ignored: stdout is read until stderr shows the new report.
  ASSERT_TRUE(Attendi(*f, [&](const nlohmann::json&) {
    return f->Stderr().find("Mac finto illeggibile", prima) != std::string::npos;
  }));
  EXPECT_EQ(Comando(*f, "stato", "stato")->at("muto"), true);

  // A good file again: the program follows it.
  std::vector<D> lista = autotest_banco::macDiElvio();
  // The built-in microphone is marked muted, matching the guard's belief, so riattiva has
  // something to undo.
  lista[0].muto = true;
  ScriviMac(mac_, lista);
  ASSERT_TRUE(Comando(*f, "riattiva", "riattivato"));
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
}

TEST_F(E2e, UnwritableJournalFolderRefusesTheMute) {
  // A journal folder under a plain file can never be created, whoever runs.
  std::ofstream(cartella_.Percorso() / "file") << "x";
  OpzioniFiglio o = Opzioni();
  // No folder can be created under a regular file, so journal writing fails from the start.
  o.argomenti[4] = (cartella_.Percorso() / "file" / "diari").string();
  std::unique_ptr<Figlio> figlio = AvviaCon(o);
  ASSERT_TRUE(figlio);
  Figlio& f = *figlio;
  const auto rifiutato = Comando(f, "muta", "rifiutato");
  EXPECT_EQ(Dettagli(rifiutato), "non riesco a scrivere il diario della protezione: senza, non muto");
  EXPECT_EQ((*rifiutato)["errori"],
            nlohmann::json({"non riesco ad aggiornare il diario della protezione (cartella non "
                            "scrivibile o disco pieno): riprovo a ogni giro"}));
  // The mute is refused before anything is touched, so no microphone ends up muted.
  EXPECT_EQ((*rifiutato)["muto"], false);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
  EXPECT_TRUE(f.AttendiStderr("[zittofono] cartella del diario non creata: "));
}

TEST_F(E2e, ClosedStdoutDoesNotKillTheProgram) {
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  // Closing the test's read end makes the program's next stdout writes hit a pipe with no reader.
  f->ChiudiStdout();
  ASSERT_TRUE(f->Scrivi("stato\nstato\n"));
  f->ChiudiStdin();
  // Not killed by SIGPIPE: it unmutes and exits normally.
  EXPECT_EQ(f->AttendiUscita(), 0);
  EXPECT_EQ(MutoNelFile(mac_, kUidMicInterno), false);
}

TEST_F(E2e, ListModePrintsThePrettyArrayAndTouchesNoJournal) {
  // --ripristina is passed too, yet list mode runs alone: the journal folder is never created.
  auto [righe, codice] = UnaVolta(Opzioni({"--elenco", "--ripristina"}));
  EXPECT_EQ(codice, 0);
  std::string testo;
  for (const std::string& r : righe) testo += r + "\n";
  // The lines are joined back with newlines, since the pretty-printed array spans several of them.
  const nlohmann::json lista = nlohmann::json::parse(testo);
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_GT(righe.size(), 3u);  // pretty-printed
  EXPECT_EQ(lista[0]["uid"], kUidMicInterno);
  EXPECT_EQ(lista[1]["ha_muto"], false);
  // A device without mute control reports ha_muto false and a null muto.
  EXPECT_EQ(lista[1]["muto"], nullptr);
  EXPECT_EQ(lista[2]["vero"], false);
  EXPECT_FALSE(std::filesystem::exists(diari_));
}

TEST_F(E2e, WithoutFakeMacOrSimulatedMacThereAreNoDevices) {
  OpzioniFiglio o;
  // The fixture's options are not used, so there is no fake Mac file and no journal flag; the
  // empty list prints as one compact line.
  o.argomenti = {Programma("zittofono"), "--elenco", "--hal-finto"};  // no value: Core Audio
  auto [righe, codice] = UnaVolta(o);
  EXPECT_EQ(righe, std::vector<std::string>{"[]"});
  EXPECT_EQ(codice, 0);
}

TEST_F(E2e, SelfTestPassesEveryCheck) {
  OpzioniFiglio o;
  o.argomenti = {Programma("zittofono"), "--elenco", "--autotest"};
  // TMPDIR points into this test's folder, so the self-test's files stay inside it.
  o.ambiente = {"TMPDIR=" + cartella_.Percorso().string()};
  auto [righe, codice] = UnaVolta(o);
  EXPECT_EQ(codice, 0);
  ASSERT_FALSE(righe.empty());
  EXPECT_EQ(righe.back(), "autotest: tutto giusto");
  int giusti = 0;
  // Every line but the final verdict must start with a check mark.
  for (std::size_t i = 0; i + 1 < righe.size(); ++i) {
    EXPECT_EQ(righe[i].rfind("✓ ", 0), 0u) << righe[i];
    ++giusti;
  }
  // The count must match exactly, so adding or removing a self-test check means updating this
  // number.
  EXPECT_EQ(giusti, 85);
}

}  // namespace
}  // namespace zittofono::e2e
