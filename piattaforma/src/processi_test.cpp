/*
 * Checks the system's Processi against this test process and against a child held waiting: parent
 * id, existence through the null signal, executable path, thread naming, and an end-of-process
 * watch that becomes readable only once the child exits. After the child is reaped, every question
 * about its pid must report it gone, with ESRCH from a new watch.
 */
#include "piattaforma/processi.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "figlio_in_attesa.h"

namespace piattaforma {
namespace {

TEST(ProcessiDiSistema, AnswersAboutThisProcess) {
  Processi& processi = ProcessiDiSistema();
  EXPECT_EQ(processi.IdPadre(), static_cast<std::int32_t>(::getppid()));
  EXPECT_EQ(processi.SegnaleNullo(static_cast<std::int32_t>(::getpid())), Esistenza::kEsiste);
  const std::string percorso =
      processi.PercorsoEseguibile(static_cast<std::int32_t>(::getpid())).value_or("");
  const std::string coda = "/piattaforma_test";
  ASSERT_GE(percorso.size(), coda.size()) << percorso;
  // The test binary's own path must end in /piattaforma_test.
  EXPECT_EQ(percorso.substr(percorso.size() - coda.size()), coda);
  // Longer than Linux keeps: named all the same.
  EXPECT_TRUE(processi.NominaFiloCorrente("un-nome-ben-piu-lungo-di-quindici"));
}

TEST(ProcessiDiSistema, WatchesAChildUntilItEndsAndThenKnowsItIsGone) {
  Processi& processi = ProcessiDiSistema();
  FiglioInAttesa figlio;
  ASSERT_GT(figlio.pid(), 0);
  const std::int32_t pid = static_cast<std::int32_t>(figlio.pid());
  const int attesa = processi.ApriAttesaFineProcesso(pid);
  ASSERT_GE(attesa, 0) << errno;
  pollfd p{attesa, POLLIN, 0};
  // A zero timeout makes poll return 0 at once while no exit is pending.
  EXPECT_EQ(::poll(&p, 1, 0), 0);  // still running

  figlio.Libera();
  // Once released, the child's end must make the watch readable within 10 seconds.
  EXPECT_EQ(::poll(&p, 1, 10'000), 1);
  ::close(attesa);
  // Until reaped the child stays a zombie that the null signal still finds, so the checks below
  // need it collected first.
  ASSERT_TRUE(figlio.Raccogli());

  EXPECT_EQ(processi.SegnaleNullo(pid), Esistenza::kAssente);
  EXPECT_FALSE(processi.PercorsoEseguibile(pid).has_value());
  errno = 0;
  EXPECT_EQ(processi.ApriAttesaFineProcesso(pid), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace piattaforma
