// FintoHal: the fake Mac. A list of fake input devices kept in memory or in
// a JSON file, so the engine runs without audio hardware (the self-test, the
// "--hal-finto" option, the tests).
//
// With a file, the file is the state: every operation reloads it first, so an
// outside driver may plug, unplug, mute or unmute devices between two
// operations by replacing the file atomically. A file that cannot be read or
// decoded leaves the last good list in force and reports one
// "[zittofono] Mac finto illeggibile (<path>): <reason>" line per failed load.
// Every mute command saves the list back (atomically; save errors are
// silent), except while the file is unreadable: a file that someone is
// still fixing is never overwritten with the stale list (the change then
// lives in memory until the file reads again).
//
// File format: a JSON array of objects with the keys of D. "uid", "nome"
// (strings) and "vero", "muto", "predefinito", "inAscolto", "presente",
// "obbedisce" (booleans) are required; "elementi" (non-negative 32-bit
// integers), "ignoto" and "inAscoltoDaAltri" (booleans) may be missing or
// null; unknown keys are ignored. Written pretty-printed with sorted keys,
// the optional keys left out when absent.
//
// REQUIRES: external synchronization (the engine's serial queue).
#ifndef ZITTOFONO_HAL_FINTO_HAL_H_
#define ZITTOFONO_HAL_FINTO_HAL_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "diario/avviso.h"

namespace zittofono {

class FintoHal final : public Hal {
 public:
  // One fake device. Defaults are those of a record built in code.
  struct D {
    std::string uid = {};
    std::string nome = {};
    bool vero = true;  // overridden by `ignoto`
    // Absent = cannot be muted from the Mac.
    std::optional<std::vector<std::uint32_t>> elementi = std::vector<std::uint32_t>{0};
    bool muto = false;         // the real mute state of the fake hardware
    bool predefinito = false;
    bool inAscolto = false;
    bool presente = true;      // unplugged devices are invisible except to muto()
    bool obbedisce = true;     // false: commands are accepted and ignored
    std::optional<bool> ignoto = std::nullopt;          // true: unknown transport type
    std::optional<bool> inAscoltoDaAltri = std::nullopt;  // absent: same as inAscolto

    bool operator==(const D&) const = default;
  };

  // In memory only: no file, no callback.
  explicit FintoHal(std::vector<D> lista);
  // The same from a brace list. Without it a list of two devices would
  // also fit libc++'s path(first, last) constructor, and `FintoHal({a, b})`
  // would not compile on a Mac.
  explicit FintoHal(std::initializer_list<D> lista) : FintoHal(std::vector<D>(lista)) {}
  // Backed by `file`: starts empty and loads the file once.
  explicit FintoHal(std::filesystem::path file, Avviso avviso = AvvisaSuStderr);

  std::vector<Dispositivo> dispositivi() override;
  [[nodiscard]] bool imposta(const std::string& uid, const std::vector<std::uint32_t>& elementi,
                             bool muto) override;
  [[nodiscard]] std::optional<bool> leggi(const std::string& uid,
                                          const std::vector<std::uint32_t>& elementi) override;

  // The fake hardware's real mute state of the first record with `uid`,
  // plugged in or not (after a reload); absent when there is none.
  std::optional<bool> muto(const std::string& uid);

  std::vector<D> lista;                        // in file order
  std::optional<std::filesystem::path> file;   // the backing file, if any
  // Called at the start of every imposta with the uid and the wanted mute.
  std::function<void(const std::string& uid, bool muto)> primaDiImpostare;

 private:
  void carica();
  void salva() const;
  D* PrimoPresente(const std::string& uid);

  Avviso avviso_ = AvvisaSuStderr;
  bool fileLeggibile_ = true;  // the last load succeeded
};

// The fake Mac file format, for the tests and tools that write such files.
// DecodificaMacFinto gives the reason text as its error when the text is not
// a valid fake Mac.
struct MacFintoDecodificato {
  std::optional<std::vector<FintoHal::D>> lista;
  std::string errore;  // set when `lista` is absent
};
[[nodiscard]] MacFintoDecodificato DecodificaMacFinto(const std::string& testo);
// Empty when a text in the list is not valid UTF-8.
[[nodiscard]] std::string CodificaMacFinto(const std::vector<FintoHal::D>& lista);

}  // namespace zittofono

#endif  // ZITTOFONO_HAL_FINTO_HAL_H_
