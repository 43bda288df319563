#include "piattaforma/processi.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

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
  EXPECT_EQ(percorso.substr(percorso.size() - coda.size()), coda);
  // Longer than Linux keeps: named all the same.
  EXPECT_TRUE(processi.NominaFiloCorrente("un-nome-ben-piu-lungo-di-quindici"));
}

TEST(ProcessiDiSistema, WatchesAChildUntilItEndsAndThenKnowsItIsGone) {
  Processi& processi = ProcessiDiSistema();
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  std::fflush(nullptr);  // the child must not repeat buffered output
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    char c;
    (void)::read(tubo[0], &c, 1);  // ends when the parent says so
    ::_exit(0);
  }
  const std::int32_t pid = static_cast<std::int32_t>(figlio);
  const int attesa = processi.ApriAttesaFineProcesso(pid);
  ASSERT_GE(attesa, 0) << errno;
  pollfd p{attesa, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);  // still running

  ASSERT_EQ(::write(tubo[1], "x", 1), 1);
  EXPECT_EQ(::poll(&p, 1, 10'000), 1);
  ::close(attesa);
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  ::close(tubo[0]);
  ::close(tubo[1]);

  EXPECT_EQ(processi.SegnaleNullo(pid), Esistenza::kAssente);
  EXPECT_FALSE(processi.PercorsoEseguibile(pid).has_value());
  errno = 0;
  EXPECT_EQ(processi.ApriAttesaFineProcesso(pid), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace piattaforma
