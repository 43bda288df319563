// The shared simulated Mac's state folder: one JSON document in
// <folder>/stato.json, holding one member per side of the Mac ("audio",
// "ax"). Writers take an exclusive lock on <folder>/stato.lock, read the
// document, change it and replace the file atomically (temporary file, fsync,
// rename), so readers never see a partial document and concurrent writers
// never lose each other's changes. Readers re-read the file only when it
// changed (new inode, size or modification time).
//
// Thread safety: one instance may be used by several threads; calls are
// serialised internally.
#ifndef SIMMAC_STATO_CONDIVISO_H_
#define SIMMAC_STATO_CONDIVISO_H_

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace simmac {

class StatoCondiviso {
 public:
  explicit StatoCondiviso(std::string cartella);
  StatoCondiviso(const StatoCondiviso&) = delete;
  StatoCondiviso& operator=(const StatoCondiviso&) = delete;

  const std::string& cartella() const { return cartella_; }

  // The current document ({} when the file does not exist or cannot be
  // parsed). `cambiato` tells whether it differs from the previous call's.
  nlohmann::json Leggi(bool* cambiato = nullptr);

  // The same document without a copy: an immutable snapshot that stays valid
  // however the file changes afterwards. Hot paths (every property read of
  // the shared Mac) use this one.
  std::shared_ptr<const nlohmann::json> Istantanea(bool* cambiato = nullptr);

  // Applies `modifica` to the current document under the lock and writes it
  // back. Returns an error text, or nothing when done. If `modifica` returns
  // false nothing is written.
  [[nodiscard]] std::optional<std::string> Aggiorna(
      const std::function<bool(nlohmann::json&)>& modifica);

  // Creates the folder (and parents) and writes `documento` as the state.
  [[nodiscard]] static std::optional<std::string> Crea(const std::string& cartella,
                                                       const nlohmann::json& documento);

 private:
  struct Firma {
    unsigned long long inode = 0, size = 0;
    long long mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Firma&) const = default;
  };
  std::optional<Firma> FirmaFile() const;
  std::string PercorsoStato() const;

  std::string cartella_;
  std::mutex mutex_;
  std::optional<Firma> firma_;
  std::shared_ptr<const nlohmann::json> documento_ =
      std::make_shared<const nlohmann::json>(nlohmann::json::object());
  bool letto_ = false;
};

}  // namespace simmac

#endif  // SIMMAC_STATO_CONDIVISO_H_
