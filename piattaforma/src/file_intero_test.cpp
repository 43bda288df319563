// Whole-file reads and the durable replacement, on the real file system in
// a folder of the test's own.
#include "piattaforma/file_intero.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace piattaforma {
namespace {

// Each test gets a fresh folder, made by mkdtemp under the system temporary directory and removed
// with everything in it after the test.
class CartellaDiProva : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable
    // std::string buffer, and the rewritten string is then the folder's path.
    std::string modello =
        (std::filesystem::temp_directory_path() / "piattaforma-intero-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modello.data()), nullptr) << "mkdtemp: errno " << errno;
    cartella_ = modello;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignora;
    std::filesystem::remove_all(cartella_, ignora);
  }
  std::filesystem::path cartella_;
};

TEST_F(CartellaDiProva, ReadingGivesEveryByteAndSaysWhyItCouldNot) {
  // An embedded NUL and newline plus 200000 more bytes: a read that stopped at a NUL, at a line
  // end or after one fixed-size chunk would come back shorter than dati.
  const std::string dati = std::string("a\0b\n", 4) + std::string(200000, 'x');
  ASSERT_FALSE(SostituisciFile(cartella_ / "f", dati, cartella_ / "f.tmp").has_value());
  EXPECT_EQ(LeggiFileIntero(cartella_ / "f"), dati);

  // One ErroreFile is reused for both failures, so each pair of checks sees the step and errno of
  // the latest call.
  ErroreFile errore;
  EXPECT_FALSE(LeggiFileIntero(cartella_ / "assente", &errore).has_value());
  EXPECT_EQ(errore.passo, PassoFile::kApertura);
  EXPECT_EQ(errore.errore, ENOENT);

  // A folder opens but cannot be read.
  EXPECT_FALSE(LeggiFileIntero(cartella_, &errore).has_value());
  EXPECT_EQ(errore.passo, PassoFile::kLettura);
  EXPECT_EQ(errore.errore, EISDIR);
}

TEST_F(CartellaDiProva, ReplacingLeavesTheNewContentAndNoTemporaryFile) {
  const auto file = cartella_ / "stato.json";
  const auto tmp = cartella_ / "stato.json.tmp";
  // The first content is longer than the second, so leftover tail bytes would show if the new
  // content were written into the old file without truncating it.
  ASSERT_FALSE(SostituisciFile(file, "vecchio, e più lungo\n", tmp).has_value());
  ASSERT_FALSE(SostituisciFile(file, "nuovo\n", tmp).has_value());
  EXPECT_EQ(LeggiFileIntero(file), "nuovo\n");
  EXPECT_FALSE(std::filesystem::exists(tmp));
}

TEST_F(CartellaDiProva, ALinkAtTheTemporaryNameIsReplacedNotFollowed) {
  const auto altrove = cartella_ / "altrove";
  ASSERT_FALSE(SostituisciFile(altrove, "intatto", cartella_ / "a.tmp").has_value());
  const auto tmp = cartella_ / "f.tmp";
  // The temporary name is a symlink to another file; altrove must keep its content, so the
  // replacement has to put a new file at that name rather than write through the link.
  std::filesystem::create_symlink(altrove, tmp);
  ASSERT_FALSE(SostituisciFile(cartella_ / "f", "dati", tmp).has_value());
  EXPECT_EQ(LeggiFileIntero(altrove), "intatto");
  EXPECT_EQ(LeggiFileIntero(cartella_ / "f"), "dati");
}

TEST_F(CartellaDiProva, TheRequestedModeLessTheUmask) {
  // The umask is set just around the call and restored before any assertion can end the test
  // early; 0600 has no bits that 022 clears, so the file must come out exactly 0600.
  const mode_t prima = ::umask(022);
  const auto file = cartella_ / "privato";
  const auto esito = SostituisciFile(file, "x", cartella_ / "p.tmp", 0600);
  ::umask(prima);
  ASSERT_FALSE(esito.has_value());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CartellaDiProva, EachFailureNamesItsStepAndKeepsTheOldFile) {
  struct Caso {
    const char* perche;
    std::filesystem::path file, tmp;
    PassoFile passo;
    int errore;
  };
  // A folder standing at the target cannot be renamed over.
  std::filesystem::create_directories(cartella_ / "cartella" / "dentro");
  // Each case names the step that fails and its errno; in every case no temporary file may be left
  // behind.
  const Caso casi[] = {
      {"the temporary file's folder is missing", cartella_ / "f", cartella_ / "no" / "f.tmp",
       PassoFile::kApertura, ENOENT},
      {"a non-empty folder at the target", cartella_ / "cartella", cartella_ / "c.tmp",
       PassoFile::kRinomina, EISDIR},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.perche);
    const auto esito = SostituisciFile(c.file, "dati", c.tmp);
    ASSERT_TRUE(esito.has_value());
    EXPECT_EQ(esito->passo, c.passo);
    EXPECT_EQ(esito->errore, c.errore);
    EXPECT_FALSE(std::filesystem::exists(c.tmp));
  }
  // The failed rename leaves the folder at the target and its contents in place.
  EXPECT_TRUE(std::filesystem::is_directory(cartella_ / "cartella" / "dentro"));
}

}  // namespace
}  // namespace piattaforma
