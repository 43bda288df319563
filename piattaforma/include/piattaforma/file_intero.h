// Whole files: reading one, and replacing one so that a reader (or a crash)
// sees the old content or the new, never half of either. The replacement is
// the durable one everywhere: a fresh temporary file beside the target,
// written, flushed to the storage (SincronizzaSulDisco, file.h), renamed over
// the target, and the folder flushed so the rename lasts.
//
// Failures are values: ErroreFile names the step that failed and its errno
// value, so each caller words the error as its users know it.
// Every descriptor is close-on-exec: the programs start children and the
// simulated Mac lives inside their processes.
// Thread safety: every function may be called from any thread.
#ifndef PIATTAFORMA_FILE_INTERO_H_
#define PIATTAFORMA_FILE_INTERO_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace piattaforma {

enum class PassoFile {
  kApertura,                 // opening (or clearing the temporary name)
  kLettura,                  // a read
  kScrittura,                // a write
  kSincronizzazione,         // flushing the temporary file, or closing it
  kRinomina,                 // the rename over the target
  kSincronizzazioneCartella  // flushing the folder after the rename
};

struct ErroreFile {
  PassoFile passo = PassoFile::kApertura;
  int errore = 0;  // errno value
};

// The file's bytes; absent when it cannot be opened or read, and then
// `errore` (when given) says where and why.
[[nodiscard]] std::optional<std::string> LeggiFileIntero(const std::filesystem::path& file,
                                                         ErroreFile* errore = nullptr);

// Creates `file` afresh, write-only, with permission bits `permessi` (less
// the umask): whatever stood at the name (a stray file from a crash, or a
// link planted there) is removed first, and a link is never followed. -1
// with errno on failure.
[[nodiscard]] int ApriNuovoPerScrivere(const std::filesystem::path& file, unsigned permessi);

// Writes all of `dati`, going on after short writes and interruptions.
// False with errno on failure.
[[nodiscard]] bool ScriviTutto(int fd, std::string_view dati);

// Flushes the folder itself, so that renames and deletions in it last.
[[nodiscard]] bool SincronizzaCartella(const std::filesystem::path& cartella);

// Replaces `file` with `dati` through `temporaneo`, a name of the caller's
// in the same folder; the temporary file is gone afterwards, whatever
// happened. A failure before the rename leaves `file` as it was; a failed
// folder flush (kSincronizzazioneCartella) leaves the new content in place.
[[nodiscard]] std::optional<ErroreFile> SostituisciFile(const std::filesystem::path& file,
                                                        std::string_view dati,
                                                        const std::filesystem::path& temporaneo,
                                                        unsigned permessi = 0644);

}  // namespace piattaforma

#endif  // PIATTAFORMA_FILE_INTERO_H_
