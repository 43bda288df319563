// The protection journal: which devices this process muted, on disk before
// it mutes them, so that a later run can undo a mute a crash left behind.
//
// One file per process, "diario-<pid>.json" in `cartella`: one compact JSON
// object with sorted keys {"aggiornato","pid","voci"}, each entry
// {"elementi","nome","uid"}, entries sorted by uid, "/" written as "\/".
// scrivi replaces the file crash-safely (temporary ".diario-<pid>.tmp" with
// mode 0600, one write, fsync, rename over the old file, fsync of the
// folder): a reader sees the previous or the new complete file, never a mix.
//
// REQUIRES: external synchronization (the engine's serial queue). Each
// process writes only its own file; other processes' files are only read
// and deleted.
#ifndef ZITTOFONO_DIARIO_DIARI_H_
#define ZITTOFONO_DIARIO_DIARI_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diario/disco_diari.h"
#include "diario/orologio.h"
#include "diario/avviso.h"
#include "diario/helper_vivo.h"

namespace zittofono {

// One device this process muted.
struct VoceDiario {
  std::string uid;
  std::string nome;  // display name when muted (for messages while absent)
  std::vector<std::uint32_t> elementi;  // the elements this process muted

  bool operator==(const VoceDiario&) const = default;
};

// The content of one journal file.
struct Diario {
  std::int32_t pid = 0;
  std::string aggiornato;        // ISO 8601 UTC time of the write, informational
  std::vector<VoceDiario> voci;  // sorted by uid

  bool operator==(const Diario&) const = default;
};

// The file text of a journal; absent when it cannot be encoded (a string
// that is not valid UTF-8).
[[nodiscard]] std::optional<std::string> CodificaDiario(const Diario& diario);
// Absent when the text is not a journal: invalid JSON, a key missing, a
// wrong type, an element outside 32 bits.
[[nodiscard]] std::optional<Diario> DecodificaDiario(const std::string& testo);

// Other processes' journals, as found by Diari::altrui.
struct DiariAltrui {
  std::vector<std::pair<std::filesystem::path, Diario>> letti;  // read and decoded
  std::vector<std::filesystem::path> rotti;  // unreadable or undecodable
  // Uids named by the readable journals of live guards that were left out:
  // their microphones are muted by someone who will unmute them.
  std::set<std::string> diVivi;
};

class Diari {
 public:
  // On the real disk, process table and clock.
  Diari(std::filesystem::path cartella, std::int32_t pid);
  // On injected ones; they must outlive the store.
  Diari(std::filesystem::path cartella, std::int32_t pid, DiscoDiari& disco,
        piattaforma::Processi& processi, piattaforma::Orologio& orologio,
        Avviso avviso = AvvisaSuStderr);
  Diari(const Diari&) = delete;
  Diari& operator=(const Diari&) = delete;

  std::filesystem::path cartella;  // the journal folder
  std::int32_t pid;                // the owning process's id

  // This process's own file: cartella / "diario-<pid>.json".
  std::filesystem::path mio() const;

  // Makes the own file hold exactly `voci` (deletes it when empty). True
  // means the disk now says so; on false the previous file is intact.
  // Creating the folder fails with one "[zittofono] cartella del diario non
  // creata: <reason>" line.
  [[nodiscard]] bool scrivi(const std::vector<VoceDiario>& voci);

  // Other processes' journal files in the folder (never the own one).
  // Without `includiVivi`, files whose recorded pid is a live instance of
  // this program are left out, and so are unreadable files whose name
  // carries the pid of one. Temporary files of a write that no live
  // instance is making any more are deleted on the way. A folder that cannot be listed gives nothing.
  // A file under the own name that this store never wrote belongs to an
  // earlier process that had the same pid (pids repeat after a restart): it
  // is first renamed to "diario-<pid>-precedente-<n>.json" and then listed
  // like any other dead process's journal.
  DiariAltrui altrui(bool includiVivi);

  // Deletes a file; true also when it did not exist.
  [[nodiscard]] bool cancella(const std::filesystem::path& file);

 private:
  DiscoDiari& disco_;
  piattaforma::Processi& processi_;
  piattaforma::Orologio& orologio_;
  Avviso avviso_;
  bool scrittoDaQuestoProcesso_ = false;  // the own file, if any, is ours
};

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_DIARI_H_
