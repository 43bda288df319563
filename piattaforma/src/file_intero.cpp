// Whole-file reads and durable replacement on POSIX; the host's own flush
// comes from file.h.
#include "piattaforma/file_intero.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "piattaforma/file.h"

namespace piattaforma {

namespace {

// Captures errno at once, before a later close or unlink can change it.
std::optional<ErroreFile> Fallito(PassoFile passo) { return ErroreFile{passo, errno}; }

void Rimuovi(const std::filesystem::path& file) {
  // Keeps errno across unlink, whose own failure is ignored.
  const int errore = errno;
  ::unlink(file.c_str());
  errno = errore;
}

}  // namespace

std::optional<std::string> LeggiFileIntero(const std::filesystem::path& file,
                                           ErroreFile* errore) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errore) *errore = {PassoFile::kApertura, errno};
    return std::nullopt;
  }
  std::string dati;
  // Reads 64 KiB at a time; the loop runs until read returns 0, so short reads are fine.
  char blocco[65536];
  for (;;) {
    const ssize_t n = ::read(fd, blocco, sizeof blocco);
    // A read interrupted by a signal is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errore) *errore = {PassoFile::kLettura, errno};
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    dati.append(blocco, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return dati;
}

int ApriNuovoPerScrivere(const std::filesystem::path& file, unsigned permessi) {
  // Removing first clears a stray temporary file or a planted link; O_EXCL with O_NOFOLLOW then
  // fails rather than follow one that appears in between.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(permessi));
}

bool ScriviTutto(int fd, std::string_view dati) {
  while (!dati.empty()) {
    const ssize_t n = ::write(fd, dati.data(), dati.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A short write moves past the bytes written: 10 of 25 leaves 15 to go.
    dati.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SincronizzaCartella(const std::filesystem::path& cartella) {
  const int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = SincronizzaSulDisco(fd);
  // The flush's errno survives the close.
  const int errore = errno;
  ::close(fd);
  errno = errore;
  return ok;
}

std::optional<ErroreFile> SostituisciFile(const std::filesystem::path& file,
                                          std::string_view dati,
                                          const std::filesystem::path& temporaneo,
                                          unsigned permessi) {
  const int fd = ApriNuovoPerScrivere(temporaneo, permessi);
  // Nothing was created, so there is nothing to remove.
  if (fd < 0) return Fallito(PassoFile::kApertura);
  if (!ScriviTutto(fd, dati)) {
    const std::optional<ErroreFile> e = Fallito(PassoFile::kScrittura);
    ::close(fd);
    Rimuovi(temporaneo);
    return e;
  }
  if (!SincronizzaSulDisco(fd)) {
    const std::optional<ErroreFile> e = Fallito(PassoFile::kSincronizzazione);
    ::close(fd);
    Rimuovi(temporaneo);
    return e;
  }
  // close can report a deferred write error, so it counts as part of the flush.
  if (::close(fd) != 0) {
    const std::optional<ErroreFile> e = Fallito(PassoFile::kSincronizzazione);
    Rimuovi(temporaneo);
    return e;
  }
  // rename replaces the target atomically within one folder, so readers see the old content or the
  // new.
  if (::rename(temporaneo.c_str(), file.c_str()) != 0) {
    const std::optional<ErroreFile> e = Fallito(PassoFile::kRinomina);
    Rimuovi(temporaneo);
    return e;
  }
  // A bare file name has an empty parent, so the current folder is flushed; the new content is
  // already in place here, so nothing is removed.
  if (!SincronizzaCartella(file.parent_path().empty() ? "." : file.parent_path())) {
    return Fallito(PassoFile::kSincronizzazioneCartella);
  }
  return std::nullopt;
}

}  // namespace piattaforma
