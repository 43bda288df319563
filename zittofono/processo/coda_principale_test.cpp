/*
 * Exercises CodaPrincipale on its real loop. The tests cover the order and exclusivity of jobs
 * from several threads, leftover jobs across a stop, a repeating timer, signal delivery on the
 * loop thread, and process-end watches for live, reaped and refused processes. The refused cases
 * use ProcessiFinti so the error number can be chosen. Every test ends its loop by calling Ferma
 * from a handler.
 */
#include "processo/coda_principale.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "figlio_in_attesa.h"
#include "processi_finti.h"

namespace zittofono {
namespace {

TEST(CodaPrincipale, WorkFromManyThreadsRunsOneAtATimeInSubmissionOrder) {
  CodaPrincipale coda;
  constexpr int kThread = 4;
  constexpr int kLavori = 2000;
  // Order is checked only within each thread's own submissions, since jobs from different threads
  // may interleave freely.
  std::vector<std::vector<int>> visti(kThread);  // queue thread only
  int inCorso = 0;
  int massimoInCorso = 0;
  int fatti = 0;
  std::vector<std::thread> thread;
  for (int t = 0; t < kThread; ++t) {
    thread.emplace_back([&, t] {
      for (int i = 0; i < kLavori; ++i) {
        coda.Asincrono([&, t, i] {
          // inCorso counts the handlers running at once, so any overlap would push the maximum
          // above 1.
          massimoInCorso = std::max(massimoInCorso, ++inCorso);
          visti[t].push_back(i);
          --inCorso;
          // The 8000th job (4 threads × 2000) stops the loop; Esegui may start while threads are
          // still submitting.
          if (++fatti == kThread * kLavori) coda.Ferma();
        });
      }
    });
  }
  coda.Esegui();
  // Joining after Esegui is enough, because every job has already run and so every submission is
  // done.
  for (std::thread& th : thread) th.join();
  EXPECT_EQ(massimoInCorso, 1);
  for (int t = 0; t < kThread; ++t) {
    ASSERT_EQ(visti[t].size(), static_cast<std::size_t>(kLavori));
    for (int i = 0; i < kLavori; ++i) ASSERT_EQ(visti[t][i], i);
  }
}

TEST(CodaPrincipale, WorkLeftAfterAStopRunsOnTheNextRun) {
  CodaPrincipale coda;
  std::vector<int> visti;
  coda.Asincrono([&] {
    visti.push_back(1);
    coda.Ferma();
  });
  coda.Asincrono([&] {
    visti.push_back(2);
    coda.Ferma();
  });
  coda.Esegui();
  // The first job's Ferma leaves the second job queued until the next Esegui.
  EXPECT_EQ(visti, std::vector<int>{1});
  coda.Esegui();
  EXPECT_EQ(visti, (std::vector<int>{1, 2}));
}

TEST(CodaPrincipale, TimerRepeats) {
  CodaPrincipale coda;
  int tic = 0;
  // A first delay and period of 1 ms; the third tick stops the loop.
  ASSERT_TRUE(coda.Ogni(1, 1, [&] {
    if (++tic == 3) coda.Ferma();
  }));
  coda.Esegui();
  EXPECT_EQ(tic, 3);
}

TEST(CodaPrincipale, SignalRunsItsHandlerOnTheQueue) {
  CodaPrincipale coda;
  const std::thread::id mio = std::this_thread::get_id();
  bool arrivato = false;
  ASSERT_TRUE(coda.Segnale(SIGUSR2, [&] {
    arrivato = std::this_thread::get_id() == mio;
    coda.Ferma();
  }));
  // The signal is raised from a queued job, so the loop is running and the signal handle is active
  // when it arrives.
  coda.Asincrono([] { ::kill(::getpid(), SIGUSR2); });
  coda.Esegui();
  EXPECT_TRUE(arrivato);
}

TEST(CodaPrincipale, WatchFiresWhenTheProcessEnds) {
  piattaforma::FiglioInAttesa figlio;
  ASSERT_GT(figlio.pid(), 0);
  CodaPrincipale coda;
  int fine = 0;
  ASSERT_EQ(coda.AllaFineDi(figlio.pid(), [&] {
    ++fine;
    coda.Ferma();
  }),
            CodaPrincipale::Sorveglianza::kAttiva);
  // The child is released from the queue only after the watch is active, so its end reaches the
  // poll.
  coda.Asincrono([&] { figlio.Libera(); });
  coda.Esegui();
  EXPECT_EQ(fine, 1);
  EXPECT_TRUE(figlio.Raccogli());
}

TEST(CodaPrincipale, WatchOnAProcessAlreadyGone) {
  std::fflush(nullptr);  // the child must not repeat buffered output
  const pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) ::_exit(0);
  int stato = 0;
  // Reaping the child before the watch means the pid names no process, so the open fails with
  // ESRCH.
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  CodaPrincipale coda;
  EXPECT_EQ(coda.AllaFineDi(figlio, [] {}), CodaPrincipale::Sorveglianza::kGiaFinito);
}

// The system's refusal to open a watch tells a process already gone from a
// watch the system cannot give.
TEST(CodaPrincipale, AWatchTheSystemRefusesIsReportedByItsReason) {
  const struct {
    int errore;
    CodaPrincipale::Sorveglianza attesa;
  } casi[] = {
      {ESRCH, CodaPrincipale::Sorveglianza::kGiaFinito},
      {ENOSYS, CodaPrincipale::Sorveglianza::kNonDisponibile},
      {EMFILE, CodaPrincipale::Sorveglianza::kNonDisponibile},
  };
  // Each case sets erroreAttesa and checks how AllaFineDi maps it: only ESRCH gives kGiaFinito.
  for (const auto& c : casi) {
    SCOPED_TRACE(c.errore);
    piattaforma::ProcessiFinti processi;
    processi.erroreAttesa = c.errore;
    CodaPrincipale coda(processi);
    EXPECT_EQ(coda.AllaFineDi(4242, [] {}), c.attesa);
  }
}

}  // namespace
}  // namespace zittofono
