/*
 * Tests the line splitter and the reader thread that drains a descriptor through it. SpezzaRighe
 * is driven directly with chunked input and a limit of 8. LettoreRighe is driven over a real pipe:
 * its callback posts each delivery to a CodaPrincipale, which the test thread runs until the
 * end-of-input delivery stops it. The last test runs in a child process under an address-space
 * limit, so that starting the reader thread fails.
 */
#include "processo/lettore_righe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

#include "processo/coda_principale.h"
#include "spazio_limitato.h"

namespace zittofono {
namespace {

// Feeds every chunk in order, then calls Fine so that a last line without a terminator is also
// delivered; Aggiungi appends only lines whose terminator has already arrived.
std::vector<RigaLetta> Spezza(const std::vector<std::string>& pezzi, std::size_t massimo) {
  SpezzaRighe s(massimo);
  std::vector<RigaLetta> righe;
  for (const std::string& p : pezzi) s.Aggiungi(p, righe);
  if (std::optional<RigaLetta> ultima = s.Fine()) righe.push_back(*ultima);
  return righe;
}

TEST(SpezzaRighe, SplitsWhateverTheChunks) {
  struct Caso {
    const char* nome;
    std::vector<std::string> pezzi;
    std::vector<RigaLetta> righe;
  };
  // A line longer than the limit keeps its first 8 bytes, is flagged as truncated, and the rest is
  // dropped up to the next terminator: "12345", "67890abc", "def\n" give {"12345678", true}, and
  // "muta" then starts clean. A carriage return just before the terminator does not count against
  // the limit.
  const std::vector<Caso> casi = {
      {"nothing", {}, {}},
      {"one line", {"muta\n"}, {{"muta", false}}},
      {"line split across reads", {"mu", "ta\nsta", "to\n"}, {{"muta", false}, {"stato", false}}},
      {"empty lines are lines", {"\n\n"}, {{"", false}, {"", false}}},
      {"carriage return before the terminator goes", {"muta\r\n"}, {{"muta", false}}},
      {"carriage return elsewhere stays", {"mu\rta\n"}, {{"mu\rta", false}}},
      {"last line without terminator", {"stato\nmuta"}, {{"stato", false}, {"muta", false}}},
      {"bytes pass through", {std::string("\xFF\0x\n", 4)}, {{std::string("\xFF\0x", 3), false}}},
      // Limit 8 in this table.
      {"exactly the limit", {"12345678\n"}, {{"12345678", false}}},
      {"limit plus carriage return", {"12345678\r\n"}, {{"12345678", false}}},
      {"one byte over", {"123456789\n"}, {{"12345678", true}}},
      {"far over, in pieces, then a normal line",
       {"12345", "67890abc", "def\nmuta\n"}, {{"12345678", true}, {"muta", false}}},
      {"over at the end of input", {"123456789abc"}, {{"12345678", true}}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Spezza(c.pezzi, 8), c.righe);
  }
}

// The reader thread hands lines to the serial queue in arrival order, then
// the end of input.
TEST(LettoreRighe, FeedsTheQueueInOrderThenEnds) {
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  CodaPrincipale coda;
  std::vector<RigaLetta> ricevute;
  int fini = 0;
  // The callback posts each delivery onto the queue, so ricevute and fini are touched only by the
  // tasks that coda.Esegui runs on this thread. An empty optional marks end of input and stops the
  // queue.
  LettoreRighe lettore(tubo[0], [&](std::optional<RigaLetta> riga) {
    // The line is moved into the task because the task runs after the callback has returned.
    coda.Asincrono([&, riga = std::move(riga)] {
      if (riga) {
        ricevute.push_back(*riga);
      } else {
        ++fini;
        coda.Ferma();
      }
    });
  }, 1000);
  ASSERT_TRUE(lettore.Avvia());

  std::vector<std::string> attese;
  std::thread scrittore([&] {
    std::string tutto;
    for (int i = 0; i < 2000; ++i) tutto += "riga " + std::to_string(i) + "\n";
    // With the limit at 1000, this 5000-byte line must arrive as its first 1000 bytes flagged
    // truncated. "ultima" has no terminator and is delivered at end of input.
    tutto += std::string(5000, 'x') + "\n";  // longer than the limit
    tutto += "ultima";
    const char* p = tutto.data();
    std::size_t resto = tutto.size();
    while (resto > 0) {
      // Writes of at most 777 bytes make lines straddle reads.
      const ssize_t n = ::write(tubo[1], p, std::min<std::size_t>(resto, 777));
      // Closing the write end afterwards is what gives the reader its end of input.
      if (n <= 0) break;
      p += n;
      resto -= static_cast<std::size_t>(n);
    }
    ::close(tubo[1]);
  });
  // Blocks until the end-of-input task calls Ferma.
  coda.Esegui();
  scrittore.join();

  // 2000 numbered lines, then the truncated one, then "ultima".
  ASSERT_EQ(ricevute.size(), 2002u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(ricevute[i].testo, "riga " + std::to_string(i));
  EXPECT_EQ(ricevute[2000], (RigaLetta{std::string(1000, 'x'), true}));
  EXPECT_EQ(ricevute[2001], (RigaLetta{"ultima", false}));
  EXPECT_EQ(fini, 1);
  ::close(tubo[0]);
}

// Both ends are closed before the reader is built, so it reads a descriptor that is no longer
// open. It must still start and deliver exactly one end of input, with no line.
TEST(LettoreRighe, ClosedDescriptorIsAnEndOfInput) {
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  ::close(tubo[1]);
  ::close(tubo[0]);
  std::vector<std::optional<RigaLetta>> consegne;
  {
    LettoreRighe lettore(tubo[0], [&](std::optional<RigaLetta> r) { consegne.push_back(r); });
    ASSERT_TRUE(lettore.Avvia());
  }  // joins
  ASSERT_EQ(consegne.size(), 1u);
  EXPECT_EQ(consegne[0], std::nullopt);
}


// No room for the reader's stack: avvia says so instead of letting
// std::thread's exception end the guard with its microphones muted.
TEST(LettoreRighe, AReaderThatCannotStartIsAFalseStartNotAnException) {
  if (!piattaforma::SpazioLimitabile()) {
    GTEST_SKIP() << "no enforced address-space limit here (sanitizer, or macOS)";
  }
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // In the child, the reader is built first and the address space is then capped at 1 MiB (1u <<
  // 20 bytes), leaving no room for the thread. Avvia must return false with no delivery. Exit
  // codes 3 and 5 mark setup failures and 6 a wrong outcome; _Exit ends the child without running
  // destructors.
  EXPECT_EXIT(
      {
        int tubo[2];
        if (::pipe(tubo) != 0) std::_Exit(3);
        int consegne = 0;
        LettoreRighe lettore(tubo[0], [&](std::optional<RigaLetta>) { ++consegne; });
        if (!piattaforma::LimitaSpazioIndirizzi(1u << 20)) std::_Exit(5);
        const bool avviato = lettore.Avvia();
        std::_Exit(!avviato && consegne == 0 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zittofono
