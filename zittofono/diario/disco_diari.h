// DiscoDiari: the file operations under the journal store, so that tests can
// make chosen calls fail and can simulate a crash that drops whatever was
// not synced (DiscoInMemoria). The real one is a thin layer over POSIX calls.
//
// Failures are values: Esito carries the errno value (0 = done) and its
// description; a missing file is ENOENT.
#ifndef ZITTOFONO_DIARIO_DISCO_DIARI_H_
#define ZITTOFONO_DIARIO_DISCO_DIARI_H_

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
  bool Ok() const { return errore == 0; }
};

class DiscoDiari {
 public:
  using Descrittore = int;  // -1 = none

  DiscoDiari() = default;
  DiscoDiari(const DiscoDiari&) = delete;
  DiscoDiari& operator=(const DiscoDiari&) = delete;
  virtual ~DiscoDiari() = default;

  // Creates the folder and any missing parents; ok when it already exists.
  [[nodiscard]] virtual Esito CreaCartelle(const std::filesystem::path& cartella) = 0;
  // The names in the folder (no "." or ".."), in the system's order; absent
  // when the folder cannot be listed.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> Elenca(
      const std::filesystem::path& cartella) = 0;
  // The whole content of a file; absent when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> Leggi(const std::filesystem::path& file) = 0;

  // Opens `file` write-only, creating and truncating it, with permission
  // bits `permessi` for a new file. -1 on failure.
  [[nodiscard]] virtual Descrittore ApriPerScrivere(const std::filesystem::path& file,
                                                    unsigned permessi) = 0;
  // One write; the number of bytes written, or -1.
  [[nodiscard]] virtual std::int64_t Scrivi(Descrittore fd, std::string_view dati) = 0;
  // Flushes the file's data to stable storage.
  [[nodiscard]] virtual bool Sincronizza(Descrittore fd) = 0;
  virtual void Chiudi(Descrittore fd) = 0;

  // Replaces `a` with `da` atomically.
  [[nodiscard]] virtual Esito Rinomina(const std::filesystem::path& da,
                                       const std::filesystem::path& a) = 0;
  // Deletes a file (ENOENT when it did not exist).
  [[nodiscard]] virtual Esito Rimuovi(const std::filesystem::path& file) = 0;
  // Flushes the folder itself, so that renames and deletions in it last.
  [[nodiscard]] virtual bool SincronizzaCartella(const std::filesystem::path& cartella) = 0;
};

// The real disk. Lives for the whole process.
DiscoDiari& DiscoReale();

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_DISCO_DIARI_H_
