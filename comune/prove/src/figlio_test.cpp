/*
 * Exercises Figlio and Esegui against short /bin/sh scripts, covering lines, JSON lines, raw
 * bytes, standard error, exit codes, deadlines, signals, the child's environment, orphan adoption,
 * and the temporary folder's lifetime.
 */
#include "comune/prove/figlio.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comune/prove/cartella_temporanea.h"

namespace comune::prove {
namespace {

// Runs `comando` through /bin/sh -c, with the real path as argv[0] because execve does no path
// search.
OpzioniFiglio Shell(const std::string& comando) {
  OpzioniFiglio o;
  o.argomenti = {"/bin/sh", "-c", comando};
  return o;
}

// The script prints "ABCD" without a newline, so only Leggi can take it, and it never reaches
// `righe`.
TEST(Figlio, LinesBytesStderrAndTheExitCode) {
  auto f = Figlio::Avvia(Shell(
      "printf 'uno\\n{\"a\":1}\\nnon json\\nABCD'; echo errore >&2; read x; echo \"letto $x\"; exit 3"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Riga().value_or("?"), "uno");
  EXPECT_EQ(f->RigaJson().value_or(nullptr), nlohmann::json({{"a", 1}}));
  EXPECT_FALSE(f->RigaJson().has_value());
  EXPECT_EQ(f->rigaNonJson, "non json");
  char quattro[4];
  ASSERT_TRUE(f->Leggi(quattro, 4));
  EXPECT_EQ(std::string(quattro, 4), "ABCD");
  EXPECT_TRUE(f->AttendiStderr("errore"));
  ASSERT_TRUE(f->Scrivi("cosa\n"));
  EXPECT_EQ(f->Riga().value_or("?"), "letto cosa");
  // The script exits after "letto cosa", so its output ends and no further line comes.
  EXPECT_FALSE(f->Riga().has_value());  // the end of the output
  EXPECT_TRUE(f->FineStdout());
  EXPECT_EQ(f->AttendiUscita(), 3);
  EXPECT_EQ(f->righe, (std::vector<std::string>{"uno", "{\"a\":1}", "non json", "letto cosa"}));
}

TEST(Figlio, DeadlinesPassAndSignalsAreReported) {
  // `exec` makes the pid be sleep itself, so SIGTERM reaches it directly and 128 + SIGTERM is
  // reported.
  auto f = Figlio::Avvia(Shell("exec sleep 30"));
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->Riga(50ms).has_value());
  EXPECT_FALSE(f->AttendiStderr("mai", 50ms));
  EXPECT_FALSE(f->AttendiUscita(50ms).has_value());
  f->Segnale(SIGTERM);
  EXPECT_EQ(f->AttendiUscita(), 128 + SIGTERM);
}

TEST(Figlio, TheEnvironmentNamesTheSimulatedMacOrNone) {
  ::setenv("MAC_SIMULATO", "/ereditato", 1);
  OpzioniFiglio o = Shell("echo \"[$MAC_SIMULATO][$EXTRA][${HOME+casa}]\"");
  o.ambiente = {"EXTRA=x"};
  o.senza = {"HOME"};
  EXPECT_EQ(Esegui(o).out, "[][x][]\n");
  o.macSimulato = "/tmp/mac";
  EXPECT_EQ(Esegui(o).out, "[/tmp/mac][x][]\n");
  ::unsetenv("MAC_SIMULATO");
}

TEST(Esegui, OutputErrorAndCodeOrTheDeadline) {
  const Esito e = Esegui(Shell("echo fuori; echo dentro >&2; exit 7"));
  EXPECT_EQ(e.codice, 7);
  EXPECT_EQ(e.out, "fuori\n");
  EXPECT_EQ(e.err, "dentro\n");
  EXPECT_FALSE(Esegui(Shell("exec sleep 30"), 100ms).codice.has_value());
  OpzioniFiglio inesistente;
  inesistente.argomenti = {"/nessun/programma"};
  // 127 is the _exit code the child uses when execve fails.
  EXPECT_EQ(Esegui(inesistente).codice, 127);
}

TEST(Figlio, AnOrphanIsAdoptedAndReapedByTheTest) {
  AdozioneOrfani adozione;
  if (!adozione.Attiva()) GTEST_SKIP() << "this system cannot adopt orphans";
  // $PPID is fixed when the shell starts, so it differs from the parent ps reports only after
  // re-parenting; the exit code 5 shows that happened.
  OpzioniFiglio o = Shell("while :; do if [ \"$PPID\" != \"$(ps -o ppid= -p $$ | tr -d ' ')\" ]; "
                          "then exit 5; fi; sleep 0.02; done");
  o.conPadreIntermedio = true;
  auto f = Figlio::Avvia(o);
  ASSERT_TRUE(f);
  EXPECT_GT(f->Intermedio(), 0);
  // While the intermediate parent lives, the wait times out with no value instead of failing with
  // ECHILD.
  EXPECT_FALSE(f->AttendiUscita(100ms).has_value());
  ASSERT_TRUE(f->UccidiPadre());
  EXPECT_EQ(f->AttendiUscita(), 5);
}

TEST(CartellaTemporanea, MadeFreshAndRemovedWithItsContents) {
  std::filesystem::path vista;
  {
    CartellaTemporanea c("comune-prova");
    ASSERT_TRUE(c.Valida());
    vista = c.Percorso();
    EXPECT_TRUE(std::filesystem::is_directory(vista));
    EXPECT_NE(vista.filename().string().find("comune-prova-"), std::string::npos);
    std::filesystem::create_directory(c / "dentro");
    std::ofstream(c / "dentro" / "file") << "x";
    CartellaTemporanea altra("comune-prova");
    // A second folder with the same prefix gets its own path; leaving the block removes both, the
    // nested file included.
    EXPECT_NE(altra.Percorso(), vista);
  }
  EXPECT_FALSE(std::filesystem::exists(vista));
}

}  // namespace
}  // namespace comune::prove
