/*
 * Checks the shared state: a missing file, a change seen across instances, a declined edit, writes
 * from several processes at once, and a folder that cannot be written.
 */
#include "simmac/stato_condiviso.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "comune/prove/cartella_temporanea.h"

namespace simmac {
namespace {

class ProvaStatoCondiviso : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temporanea_.Valida()); }
  comune::prove::CartellaTemporanea temporanea_{"stato-condiviso"};
  std::string cartella_ = temporanea_.Testo();
};

TEST_F(ProvaStatoCondiviso, MissingFileReadsAsEmptyObject) {
  StatoCondiviso stato(cartella_);
  bool cambiato = false;
  EXPECT_EQ(stato.Leggi(&cambiato), nlohmann::json::object());
  // The first read always reports a change; the second sees the same absent file and reports none.
  EXPECT_TRUE(cambiato);
  stato.Leggi(&cambiato);
  EXPECT_FALSE(cambiato);
}

TEST_F(ProvaStatoCondiviso, ReaderSeesAnotherWritersChange) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"audio", {{"x", 1}}}}));
  StatoCondiviso lettore(cartella_);
  StatoCondiviso scrittore(cartella_);
  EXPECT_EQ(lettore.Leggi()["audio"]["x"], 1);
  ASSERT_FALSE(scrittore.Aggiorna([](nlohmann::json& d) {
    d["ax"] = {{"y", 2}};
    return true;
  }));
  bool cambiato = false;
  nlohmann::json doc = lettore.Leggi(&cambiato);
  EXPECT_TRUE(cambiato);
  // The writer edited only "ax", yet "audio" survives, because Aggiorna edits the file as last
  // written.
  EXPECT_EQ(doc["audio"]["x"], 1);  // the other side's member is kept
  EXPECT_EQ(doc["ax"]["y"], 2);
}

TEST_F(ProvaStatoCondiviso, DeclinedChangeWritesNothing) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"n", 1}}));
  StatoCondiviso stato(cartella_);
  ASSERT_FALSE(stato.Aggiorna([](nlohmann::json& d) {
    d["n"] = 2;
    return false;
  }));
  StatoCondiviso altro(cartella_);
  // A fresh instance reads the file itself, so this proves the declined edit was never written.
  EXPECT_EQ(altro.Leggi()["n"], 1);
}

TEST_F(ProvaStatoCondiviso, ConcurrentWritersLoseNoIncrement) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"n", 0}}));
  constexpr int kProcessi = 4, kIncrementi = 50;
  for (int p = 0; p < kProcessi; ++p) {
    // Four processes each add one 50 times, so the count must reach 200; any lost update leaves it
    // lower.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StatoCondiviso stato(cartella_);
      for (int i = 0; i < kIncrementi; ++i) {
        if (stato.Aggiorna([](nlohmann::json& d) {
              d["n"] = d.value("n", 0) + 1;
              return true;
            }))
          ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (int p = 0; p < kProcessi; ++p) {
    int esito = 0;
    ::wait(&esito);
    EXPECT_TRUE(WIFEXITED(esito) && WEXITSTATUS(esito) == 0);
  }
  StatoCondiviso stato(cartella_);
  EXPECT_EQ(stato.Leggi()["n"], kProcessi * kIncrementi);
}

TEST_F(ProvaStatoCondiviso, UnwritableFolderIsAnErrorValue) {
  // The folder does not exist, so opening stato.lock fails and Aggiorna returns the message.
  StatoCondiviso stato(cartella_ + "/missing/deeper");
  EXPECT_TRUE(stato.Aggiorna([](nlohmann::json&) { return true; }).has_value());
}

}  // namespace
}  // namespace simmac
