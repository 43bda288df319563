#include "simmac/stato_condiviso.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "comune/prove/cartella_temporanea.h"

namespace simmac {
namespace {

class StatoCondivisoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temporanea_.Valida()); }
  comune::prove::CartellaTemporanea temporanea_{"stato-condiviso"};
  std::string cartella_ = temporanea_.Testo();
};

TEST_F(StatoCondivisoTest, MissingFileReadsAsEmptyObject) {
  StatoCondiviso stato(cartella_);
  bool changed = false;
  EXPECT_EQ(stato.Leggi(&changed), nlohmann::json::object());
  EXPECT_TRUE(changed);
  stato.Leggi(&changed);
  EXPECT_FALSE(changed);
}

TEST_F(StatoCondivisoTest, ReaderSeesAnotherWritersChange) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"audio", {{"x", 1}}}}));
  StatoCondiviso lettore(cartella_);
  StatoCondiviso scrittore(cartella_);
  EXPECT_EQ(lettore.Leggi()["audio"]["x"], 1);
  ASSERT_FALSE(scrittore.Aggiorna([](nlohmann::json& d) {
    d["ax"] = {{"y", 2}};
    return true;
  }));
  bool changed = false;
  nlohmann::json doc = lettore.Leggi(&changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(doc["audio"]["x"], 1);  // the other side's member is kept
  EXPECT_EQ(doc["ax"]["y"], 2);
}

TEST_F(StatoCondivisoTest, DeclinedChangeWritesNothing) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"n", 1}}));
  StatoCondiviso stato(cartella_);
  ASSERT_FALSE(stato.Aggiorna([](nlohmann::json& d) {
    d["n"] = 2;
    return false;
  }));
  StatoCondiviso altro(cartella_);
  EXPECT_EQ(altro.Leggi()["n"], 1);
}

TEST_F(StatoCondivisoTest, ConcurrentWritersLoseNoIncrement) {
  ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"n", 0}}));
  constexpr int kProcesses = 4, kIncrements = 50;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StatoCondiviso stato(cartella_);
      for (int i = 0; i < kIncrements; ++i) {
        if (stato.Aggiorna([](nlohmann::json& d) {
              d["n"] = d.value("n", 0) + 1;
              return true;
            }))
          ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ::wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  StatoCondiviso stato(cartella_);
  EXPECT_EQ(stato.Leggi()["n"], kProcesses * kIncrements);
}

TEST_F(StatoCondivisoTest, UnwritableFolderIsAnErrorValue) {
  StatoCondiviso stato(cartella_ + "/missing/deeper");
  EXPECT_TRUE(stato.Aggiorna([](nlohmann::json&) { return true; }).has_value());
}

}  // namespace
}  // namespace simmac
