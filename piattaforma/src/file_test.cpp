// The host's file facts: stat times to the nanosecond under the host's own
// field names, and the flush to storage.
#include "piattaforma/file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

// A file of its own in the temporary folder, removed at the end.
class FileDiProva : public ::testing::Test {
 protected:
  void SetUp() override {
    percorso_ = (std::filesystem::temp_directory_path() / "piattaforma-file-XXXXXX").string();
    fd_ = ::mkstemp(percorso_.data());
    ASSERT_GE(fd_, 0) << "mkstemp: errno " << errno;
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(percorso_.c_str());
  }
  std::string percorso_;
  int fd_ = -1;
};

TEST_F(FileDiProva, TheModificationTimeKeepsEveryNanosecondThatWasSet) {
  // Two instants with nanoseconds on either side of a half second, so a
  // value rounded to seconds or to microseconds is caught.
  struct Caso {
    long long secondi;
    long nanosecondi;
  };
  for (const Caso caso : {Caso{1700000000, 123456789}, Caso{1000000000, 987654321}}) {
    // The access time differs, so reading it instead would be caught.
    const struct timespec tempi[2] = {{caso.secondi - 86400, 1},
                                      {caso.secondi, caso.nanosecondi}};
    ASSERT_EQ(::futimens(fd_, tempi), 0) << "futimens: errno " << errno;
    struct stat st {};
    ASSERT_EQ(::fstat(fd_, &st), 0);
    EXPECT_EQ(piattaforma::ModificaNs(st), caso.secondi * 1000000000LL + caso.nanosecondi);
  }
}

TEST_F(FileDiProva, TheChangeTimeIsTheInodesOwnNotTheModificationTimeThatWasSet) {
  // Setting the times changes the inode now; the change time cannot be set
  // and so stays after the modification time put in 2001.
  const struct timespec tempi[2] = {{999000000, 7}, {1000000000, 5}};
  ASSERT_EQ(::futimens(fd_, tempi), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd_, &st), 0);
  EXPECT_EQ(piattaforma::ModificaNs(st), 1000000000000000005LL);
  EXPECT_GT(piattaforma::CambioNs(st), piattaforma::ModificaNs(st));
}

TEST_F(FileDiProva, AFlushSucceedsOnAnOpenFileAndFailsOnAClosedDescriptor) {
  ASSERT_EQ(::write(fd_, "dati", 4), 4);
  EXPECT_TRUE(piattaforma::SincronizzaSulDisco(fd_));

  ::close(fd_);
  const int chiuso = fd_;
  fd_ = -1;
  errno = 0;
  EXPECT_FALSE(piattaforma::SincronizzaSulDisco(chiuso));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
