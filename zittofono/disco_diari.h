// DiscoDiari: the file operations under the journal store, so that tests can
// make chosen calls fail and can simulate a crash that drops whatever was
// not synced (DiscoInMemoria). The real one is a thin layer over POSIX calls.
//
// Failures are values: Esito carries the errno value (0 = done) and its
// description; a missing file is ENOENT.
#ifndef ZITTOFONO_DISCO_DIARI_H_
#define ZITTOFONO_DISCO_DIARI_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zittofono {

struct Esito {
  int errore = 0;           // errno value; 0 = success
  std::string descrizione;  // the system's description of `errore`
  bool ok() const { return errore == 0; }
};

class DiscoDiari {
 public:
  using Descrittore = int;  // -1 = none

  DiscoDiari() = default;
  DiscoDiari(const DiscoDiari&) = delete;
  DiscoDiari& operator=(const DiscoDiari&) = delete;
  virtual ~DiscoDiari() = default;

  // Creates the folder and any missing parents; ok when it already exists.
  virtual Esito creaCartelle(const std::filesystem::path& cartella) = 0;
  // The names in the folder (no "." or ".."), in the system's order; absent
  // when the folder cannot be listed.
  virtual std::optional<std::vector<std::string>> elenca(
      const std::filesystem::path& cartella) = 0;
  // The whole content of a file; absent when it cannot be read.
  virtual std::optional<std::string> leggi(const std::filesystem::path& file) = 0;

  // Opens `file` write-only, creating and truncating it, with permission
  // bits `permessi` for a new file. -1 on failure.
  virtual Descrittore apriPerScrivere(const std::filesystem::path& file,
                                      unsigned permessi) = 0;
  // One write; the number of bytes written, or -1.
  virtual std::int64_t scrivi(Descrittore fd, std::string_view dati) = 0;
  // Flushes the file's data to stable storage.
  virtual bool sincronizza(Descrittore fd) = 0;
  virtual void chiudi(Descrittore fd) = 0;

  // Replaces `a` with `da` atomically.
  virtual Esito rinomina(const std::filesystem::path& da,
                         const std::filesystem::path& a) = 0;
  // Deletes a file (ENOENT when it did not exist).
  virtual Esito rimuovi(const std::filesystem::path& file) = 0;
  // Flushes the folder itself, so that renames and deletions in it last.
  virtual bool sincronizzaCartella(const std::filesystem::path& cartella) = 0;
};

// The real disk. Lives for the whole process.
DiscoDiari& discoReale();

}  // namespace zittofono

#endif  // ZITTOFONO_DISCO_DIARI_H_
