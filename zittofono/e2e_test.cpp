// The built zittofono, run as the host app runs it, on a fake Mac file that
// the test edits while the program runs.

#include <gtest/gtest.h>

#include "e2e_aiuti.h"
#include "prove_comuni.h"
#include "sottomietitore.h"

namespace zittofono::e2e {
namespace {

using D = FintoHal::D;

// UID of the built-in microphone in the fake Mac; the list-mode test shows it is the first
// device's "uid", and the tests read and change that device by it.
constexpr const char* kInterno = "BuiltInMicrophoneDevice";

// Gives the "dettagli" text of an output line: "?" when the member is missing and "(nessuna riga)"
// when no line arrived, so a failed wait shows up as a readable mismatch instead of a dereference
// of an empty optional.
std::string dettagli(const std::optional<nlohmann::json>& j) {
  return j ? j->value("dettagli", std::string("?")) : std::string("(nessuna riga)");
}

// Each test gets its own temporary folder holding the fake Mac file and the journal folder, so no
// two tests share device state or journals.
class E2e : public ::testing::Test {
 protected:
  void SetUp() override {
    mac_ = cartella_.percorso() / "mac.json";
    diari_ = cartella_.percorso() / "diari";
    // Written before any child starts, so the program's first read already sees the standard
    // device list.
    scriviMac(mac_, prove::macDiElvio());
  }

  // Builds the command line the host app uses: binary, "--hal-finto" with the fake Mac path,
  // "--diario" with the journal folder; extra flags go after, so index 4 is always the journal
  // folder, which the unwritable-folder test rewrites. MAC_SIMULATO is listed in senza.
  Figlio::Opzioni opzioni(std::vector<std::string> extra = {}) {
    Figlio::Opzioni o;
    o.argomenti = {binario("zittofono"), "--hal-finto", mac_.string(), "--diario",
                   diari_.string()};
    o.argomenti.insert(o.argomenti.end(), extra.begin(), extra.end());
    o.senza = {"MAC_SIMULATO"};
    return o;
  }
  // Starts the guard and reads its "avvio" line.
  std::unique_ptr<Figlio> avvia(std::optional<nlohmann::json>* avvio = nullptr) {
    // The first stdout line must be the "avvio" event; EXPECT rather than ASSERT still returns the
    // child so the test can go on, and the line is handed back when asked for, as the adoption
    // test does.
    auto f = std::make_unique<Figlio>(opzioni());
    std::optional<nlohmann::json> prima = f->riga();
    EXPECT_TRUE(prima && (*prima)["evento"] == "avvio") << dettagli(prima);
    if (avvio != nullptr) *avvio = prima;
    return f;
  }
  // Sends one word plus newline and waits for a line carrying the given event; a missing line
  // comes back as nullopt, which callers check with ASSERT_TRUE.
  std::optional<nlohmann::json> comando(Figlio& f, const std::string& parola,
                                        const std::string& evento) {
    f.scrivi(parola + "\n");
    return f.attendiEvento(evento);
  }
  // Runs a one-shot mode to its end: its stdout lines and exit code.
  std::pair<std::vector<std::string>, std::optional<int>> unaVolta(Figlio::Opzioni o) {
    // Collects every raw stdout line until the stream ends, then the exit status.
    Figlio f(o);
    std::vector<std::string> righe;
    while (std::optional<std::string> r = f.rigaGrezza()) righe.push_back(*r);
    return {righe, f.attendiUscita()};
  }

  prove::CartellaTemporanea cartella_;
  std::filesystem::path mac_;
  std::filesystem::path diari_;
};

TEST_F(E2e, MuteFollowsTheHardwareAndEndsOnAnOutsideUnmute) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  // While muted, the fake file shows the built-in mic muted and exactly one journal exists, named
  // after the child's pid.
  EXPECT_EQ(mutoNelFile(mac_, kInterno), true);
  EXPECT_EQ(diariIn(diari_), std::vector<std::string>{"diario-" + std::to_string(f->pid()) +
                                                      ".json"});

  // A new microphone while muted: muted at once, and the status says so.
  std::vector<D> lista = leggiMac(mac_);
  // A USB microphone is added to the file while the program is running and muted.
  lista.push_back(prove::micUsb());
  scriviMac(mac_, lista);
  const auto conUsb = f->attendi([](const nlohmann::json& j) {
    return j["dispositivi"] == nlohmann::json({"Mic USB", "Microfono MacBook Air"});
  });
  ASSERT_TRUE(conUsb);
  // The update triggered by the file change has no "evento" member, unlike the answers to
  // commands.
  EXPECT_TRUE(conUsb->at("evento").is_null());
  EXPECT_EQ(mutoNelFile(mac_, "USB"), true);

  // Someone unmutes the built-in microphone: the protection ends, the USB
  // microphone comes back too.
  cambiaMac(mac_, kInterno, [](D& d) { d.muto = false; });
  // An outside unmute of the built-in mic ends the protection: the USB mic is unmuted too and the
  // journal is removed.
  const auto riacceso = f->attendiEvento("riacceso");
  ASSERT_TRUE(riacceso);
  EXPECT_EQ(dettagli(riacceso),
            "«Microfono MacBook Air» è stato riattivato da fuori (un'altra app o Configurazione "
            "MIDI Audio): ho riacceso anche gli altri");
  EXPECT_EQ(mutoNelFile(mac_, "USB"), false);
  EXPECT_TRUE(diariIn(diari_).empty());

  // Closing stdin is how the host app leaves: the program writes an "uscita" line and exits with
  // 0.
  f->chiudiStdin();
  const auto uscita = f->attendiEvento("uscita");
  EXPECT_EQ(dettagli(uscita), "stdin chiuso: l'app è uscita");
  EXPECT_EQ(f->attendiUscita(), 0);
}

TEST_F(E2e, BlockingDeviceArrivingEndsTheMute) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  std::vector<D> lista = leggiMac(mac_);
  // The built-in mic stops being the default and the AirPods arrive; the expected text says they
  // are the default and cannot be muted from the Mac.
  lista[0].predefinito = false;
  lista.push_back(prove::airPods());
  scriviMac(mac_, lista);
  const auto riacceso = f->attendiEvento("riacceso");
  EXPECT_EQ(dettagli(riacceso),
            "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
  // That ends the mute: the built-in mic is unmuted in the file.
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
  // And a new mute is refused while they are there.
  const auto rifiutato = comando(*f, "muta", "rifiutato");
  EXPECT_EQ(dettagli(rifiutato),
            "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
}

TEST_F(E2e, DriverIgnoringTheUnmuteIsRetriedUntilItObeys) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  // obbedisce false makes the fake driver ignore the unmute: "riattiva" answers
  // "riattivazione-fallita", lists the mic in "bloccati", and the journal and the mute both stay.
  cambiaMac(mac_, kInterno, [](D& d) { d.obbedisce = false; });
  const auto fallita = comando(*f, "riattiva", "riattivazione-fallita");
  ASSERT_TRUE(fallita);
  EXPECT_EQ(dettagli(fallita).rfind("NON sono riuscito a riattivare «Microfono MacBook Air»", 0),
            0u);
  EXPECT_EQ((*fallita)["bloccati"], nlohmann::json({"Microfono MacBook Air"}));
  EXPECT_EQ(diariIn(diari_).size(), 1u);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), true);

  // Once the driver obeys again, a later retry succeeds with no new command, and the journal is
  // removed.
  cambiaMac(mac_, kInterno, [](D& d) { d.obbedisce = true; });
  const auto riattivato = f->attendiEvento("riattivato");
  EXPECT_EQ(dettagli(riattivato), "il microfono si è riattivato al nuovo tentativo");
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
  EXPECT_TRUE(diariIn(diari_).empty());
}

// SIGKILL cannot be handled, so the mic stays muted and the journal survives; the child's death is
// reported as 128 plus the signal number.
TEST_F(E2e, KilledWhileMutedThenRestoredThenAdoptedAtStart) {
  // First crash: a restore run undoes it.
  {
    auto f = avvia();
    ASSERT_TRUE(comando(*f, "muta", "mutato"));
    f->segnale(SIGKILL);
    EXPECT_EQ(f->attendiUscita(), 128 + SIGKILL);
  }
  EXPECT_EQ(mutoNelFile(mac_, kInterno), true);
  ASSERT_EQ(diariIn(diari_).size(), 1u);
  // "--ripristina" runs once: it unmutes what the journals list, prints one "ripristino" line with
  // the count of entries adopted, and deletes the journals.
  auto [righe, codice] = unaVolta(opzioni({"--ripristina"}));
  ASSERT_EQ(righe.size(), 1u);
  const nlohmann::json ripristino = nlohmann::json::parse(righe[0]);
  EXPECT_EQ(ripristino["evento"], "ripristino");
  EXPECT_EQ(ripristino["adottate"], 1);
  EXPECT_EQ(ripristino["dettagli"], "voci dei diari: 1");
  EXPECT_EQ(codice, 0);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
  EXPECT_TRUE(diariIn(diari_).empty());

  // Nothing left: a second restore says so.
  std::tie(righe, codice) = unaVolta(opzioni({"--ripristina"}));
  ASSERT_EQ(righe.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(righe[0])["dettagli"], "niente da riattivare");
  EXPECT_EQ(codice, 0);

  // Second crash: the next normal start adopts and unmutes.
  {
    auto f = avvia();
    ASSERT_TRUE(comando(*f, "muta", "mutato"));
    f->segnale(SIGKILL);
    EXPECT_EQ(f->attendiUscita(), 128 + SIGKILL);
  }
  std::optional<nlohmann::json> avvio;
  // A normal start after a crash adopts the leftover journal; the "avvio" line reports it and
  // already says muto false.
  auto f = avvia(&avvio);
  EXPECT_EQ(dettagli(avvio),
            "riattivati i microfoni lasciati muti da una sessione precedente (1)");
  EXPECT_EQ((*avvio)["muto"], false);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
  EXPECT_TRUE(diariIn(diari_).empty());
}

TEST_F(E2e, TerminationSignalsUnmuteAndExitZero) {
  // A fresh child per signal; SCOPED_TRACE tags any failure with the signal number. Each of the
  // four signals must unmute, log, and exit 0.
  for (const int numero : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(numero);
    auto f = avvia();
    ASSERT_TRUE(comando(*f, "muta", "mutato"));
    f->segnale(numero);
    const auto uscita = f->attendiEvento("uscita");
    EXPECT_EQ(dettagli(uscita), "segnale " + std::to_string(numero) + ": microfono riattivato");
    EXPECT_EQ(f->attendiUscita(), 0);
    EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
    EXPECT_TRUE(diariIn(diari_).empty());
  }
}

// The program runs under an intermediate process; killing that process orphans it, and it must
// notice and leave within a second.
TEST_F(E2e, ParentDeathEndsTheProgramWithinASecond) {
  if (!piattaforma::SottomietitoreDisponibile()) {
    GTEST_SKIP() << "this system has no subreaper: the orphaned program could not be reaped here";
  }
  // Orphans come back to this process, so the program can be reaped here.
  ASSERT_TRUE(piattaforma::ImpostaSottomietitore(true));
  Figlio::Opzioni o = opzioni();
  o.conPadreIntermedio = true;
  // Figlio started with conPadreIntermedio; intermedio() gives the pid killed below.
  Figlio f(o);
  ASSERT_TRUE(f.attendiEvento("avvio"));
  ASSERT_TRUE(comando(f, "muta", "mutato"));

  ::kill(f.intermedio(), SIGKILL);
  // Time counts from the kill: the exit line and the end of stdout must both come within one
  // second.
  const auto inizio = Orologio::now();
  const auto uscita = f.attendiEvento("uscita", milliseconds(1000));
  ASSERT_TRUE(uscita) << "no exit line within a second";
  EXPECT_TRUE(f.fineStdout(milliseconds(1000)));
  EXPECT_LT(Orologio::now() - inizio, milliseconds(1000));
  // The detail is "l'app è morta (" followed by more text and must end with ": microfono
  // riattivato".
  EXPECT_EQ(dettagli(uscita).rfind("l'app è morta (", 0), 0u) << dettagli(uscita);
  EXPECT_TRUE(dettagli(uscita).ends_with(": microfono riattivato"));
  EXPECT_EQ(f.attendiUscita(), 0);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
}

TEST_F(E2e, CommandsDuringALongRoundWaitAndKeepTheirOrder) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  // The unmute of a deaf driver costs three read-back budgets: the words
  // sent with it wait on the queue, then run in order.
  cambiaMac(mac_, kInterno, [](D& d) { d.obbedisce = false; });
  // Four words sent in one write while the unmute round is still retrying.
  f->scrivi("riattiva\nstato\nriattiva-esterni\nstato\n");
  std::vector<std::string> eventi;
  for (int i = 0; i < 4; ++i) {
    // Lines without an "evento" are skipped, so only the four answers are counted; each must show
    // the mic as still blocked.
    const auto j = f->attendi([](const nlohmann::json& r) { return !r["evento"].is_null(); });
    ASSERT_TRUE(j);
    eventi.push_back((*j)["evento"]);
    EXPECT_EQ((*j)["bloccati"], nlohmann::json({"Microfono MacBook Air"}));
  }
  EXPECT_EQ(eventi, (std::vector<std::string>{"riattivazione-fallita", "stato",
                                              "esterni-riattivati", "stato"}));
  // While blocked, every round retries for a read-back budget; words keep
  // coming and each gets its line, whole and in order.
  for (int i = 0; i < 30; ++i) {
    f->scrivi("stato\n");
    // poll with no descriptors and a 20 ms timeout is a plain sleep: the 30 words arrive over
    // about 600 ms, during the retry rounds.
    pollfd nessuno{-1, 0, 0};
    ::poll(&nessuno, 0, 20);
  }
  int stati = 0;
  while (stati < 30) {
    const auto j = f->attendiEvento("stato");
    ASSERT_TRUE(j);
    ++stati;
  }
  // parse with exceptions off yields a discarded value on bad input, which is not an object, so
  // any cut or interleaved line fails here.
  for (const std::string& r : f->righe) {
    EXPECT_TRUE(nlohmann::json::parse(r, nullptr, false).is_object()) << r;
  }
}

TEST_F(E2e, BadInputNeverStopsTheProgram) {
  auto f = avvia();
  // A capitalised command, an empty line, a spaces-only line, and bytes that are not valid UTF-8.
  f->scrivi("Muta\n\n   \nboh\xFF\xFE\n");
  // A 300000-character line, which must be reported cut.
  f->scrivi(std::string(300000, 'a') + "\n");
  // The length 6 keeps the NUL byte inside the string.
  f->scrivi(std::string("mu\0ta\n", 6));
  // Blank lines answer with the status.
  EXPECT_TRUE(f->attendiEvento("stato"));
  EXPECT_TRUE(f->attendiEvento("stato"));
  // " muta " still mutes while "Muta" is unknown: surrounding spaces are ignored, case is not.
  ASSERT_TRUE(comando(*f, " muta ", "mutato"));
  EXPECT_TRUE(f->attendiStderr("[zittofono] comando sconosciuto: Muta\n"));
  EXPECT_TRUE(f->attendiStderr("[zittofono] comando sconosciuto: boh\xFF\xFE\n"));
  EXPECT_TRUE(f->attendiStderr("[zittofono] comando sconosciuto: aaaa"));
  // The very long line is reported cut, never whole.
  EXPECT_LT(f->stderrFinora().size(), 100000u);
  for (const std::string& r : f->righe) {
    EXPECT_TRUE(nlohmann::json::parse(r, nullptr, false).is_object()) << r;
  }
}

TEST_F(E2e, UnreadableFakeMacKeepsTheLastGoodState) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  // With the file gone, the program warns on stderr and keeps its last state: still muted, same
  // device list.
  std::filesystem::remove(mac_);
  EXPECT_TRUE(f->attendiStderr("[zittofono] Mac finto illeggibile (" + mac_.string() + "): "));
  const auto stato = comando(*f, "stato", "stato");
  ASSERT_TRUE(stato);
  EXPECT_EQ((*stato)["muto"], true);
  EXPECT_EQ((*stato)["dispositivi"], nlohmann::json({"Microfono MacBook Air"}));

  {
    // A file that is not valid JSON must be handled the same way as a missing one.
    std::ofstream(mac_) << "[{\"uid\": garbage";
  }
  // Only stderr written after this point counts, so the earlier warning cannot satisfy the wait.
  const std::size_t prima = f->stderrFinora().size();
  // The predicate ignores each JSON line and looks for the new warning in stderr from prima
  // onward.
  ASSERT_TRUE(f->attendi([&](const nlohmann::json&) {
    return f->stderrFinora().find("Mac finto illeggibile", prima) != std::string::npos;
  }));
  EXPECT_EQ(comando(*f, "stato", "stato")->at("muto"), true);

  // A good file again: the program follows it.
  std::vector<D> lista = prove::macDiElvio();
  // The good file has the built-in mic muted, matching the program's state, so "riattiva" can
  // succeed on it.
  lista[0].muto = true;
  scriviMac(mac_, lista);
  ASSERT_TRUE(comando(*f, "riattiva", "riattivato"));
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
}

TEST_F(E2e, UnwritableJournalFolderRefusesTheMute) {
  // A journal folder under a plain file can never be created, whoever runs.
  std::ofstream(cartella_.percorso() / "file") << "x";
  Figlio::Opzioni o = opzioni();
  // Index 4 is the value after "--diario": a path below a plain file, which can never be created.
  o.argomenti[4] = (cartella_.percorso() / "file" / "diari").string();
  Figlio f(o);
  ASSERT_TRUE(f.attendiEvento("avvio"));
  const auto rifiutato = comando(f, "muta", "rifiutato");
  // Without a writable journal the mute is refused and the mic is never touched.
  EXPECT_EQ(dettagli(rifiutato), "non riesco a scrivere il diario della protezione: senza, non muto");
  EXPECT_EQ((*rifiutato)["errori"],
            nlohmann::json({"non riesco ad aggiornare il diario della protezione (cartella non "
                            "scrivibile o disco pieno): riprovo a ogni giro"}));
  EXPECT_EQ((*rifiutato)["muto"], false);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
  EXPECT_TRUE(f.attendiStderr("[zittofono] cartella del diario non creata: "));
}

TEST_F(E2e, ClosedStdoutDoesNotKillTheProgram) {
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  // With stdout closed, the answers to these words cannot be delivered; closing stdin must still
  // run the normal unmuting exit.
  f->chiudiStdout();
  f->scrivi("stato\nstato\n");
  f->chiudiStdin();
  // Not killed by SIGPIPE: it unmutes and exits normally.
  EXPECT_EQ(f->attendiUscita(), 0);
  EXPECT_EQ(mutoNelFile(mac_, kInterno), false);
}

TEST_F(E2e, ListModePrintsThePrettyArrayAndTouchesNoJournal) {
  // Even with "--ripristina" also given, the list is what gets printed and no journal folder is
  // created.
  auto [righe, codice] = unaVolta(opzioni({"--elenco", "--ripristina"}));
  EXPECT_EQ(codice, 0);
  std::string testo;
  // The array is spread over many lines, so the lines are joined back before parsing.
  for (const std::string& r : righe) testo += r + "\n";
  const nlohmann::json lista = nlohmann::json::parse(testo);
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_GT(righe.size(), 3u);  // pretty-printed
  EXPECT_EQ(lista[0]["uid"], kInterno);
  // The second device has no mute: "ha_muto" is false and "muto" is null.
  EXPECT_EQ(lista[1]["ha_muto"], false);
  EXPECT_EQ(lista[1]["muto"], nullptr);
  EXPECT_EQ(lista[2]["vero"], false);
  EXPECT_FALSE(std::filesystem::exists(diari_));
}

TEST_F(E2e, WithoutFakeMacOrSimulatedMacThereAreNoDevices) {
  Figlio::Opzioni o;
  // With no fake-Mac path the real Core Audio layer is used, which here yields an empty list
  // printed as a single "[]" line.
  o.argomenti = {binario("zittofono"), "--elenco", "--hal-finto"};  // no value: Core Audio
  o.senza = {"MAC_SIMULATO"};
  auto [righe, codice] = unaVolta(o);
  EXPECT_EQ(righe, std::vector<std::string>{"[]"});
  EXPECT_EQ(codice, 0);
}

TEST_F(E2e, SelfTestPassesEveryCheck) {
  Figlio::Opzioni o;
  o.argomenti = {binario("zittofono"), "--elenco", "--autotest"};
  // TMPDIR points into the fixture folder.
  o.ambiente = {"TMPDIR=" + cartella_.percorso().string()};
  auto [righe, codice] = unaVolta(o);
  EXPECT_EQ(codice, 0);
  ASSERT_FALSE(righe.empty());
  EXPECT_EQ(righe.back(), "autotest: tutto giusto");
  int giusti = 0;
  // Every line except the last, "autotest: tutto giusto", must start with a check mark; exactly 85
  // checks are expected.
  for (std::size_t i = 0; i + 1 < righe.size(); ++i) {
    EXPECT_EQ(righe[i].rfind("✓ ", 0), 0u) << righe[i];
    ++giusti;
  }
  EXPECT_EQ(giusti, 85);
}

}  // namespace
}  // namespace zittofono::e2e
