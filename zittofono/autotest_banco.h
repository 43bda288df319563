// The self-test's bench: throw-away folders, the check that prints one line
// per label, the text forms of values, the fake Macs of the scenarios, and
// a scenario's engine on a fake Mac and a journal folder.
#ifndef ZITTOFONO_AUTOTEST_BANCO_H_
#define ZITTOFONO_AUTOTEST_BANCO_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diari.h"
#include "finto_hal.h"
#include "muto.h"

namespace zittofono::autotest_banco {

class Banco {
 public:
  using Stampa = std::function<void(const std::string&)>;

  explicit Banco(Stampa stampa);

  // A fresh folder "c1", "c2", ... under the base folder (creation errors
  // are ignored: the scenario's checks will say what went wrong).
  std::filesystem::path cartella();
  // The journal names in a folder ("diario-..."), sorted; none when it
  // cannot be listed.
  std::vector<std::string> file(const std::filesystem::path& cartella) const;
  // Prints "✓ label", or "✗ label: ottenuto invece di atteso" and counts it.
  void atteso(const std::string& etichetta, const std::string& ottenuto,
              const std::string& atteso);

  int sbagliati() const { return sbagliati_; }
  const std::filesystem::path& base() const { return base_; }
  void stampa(const std::string& riga) const { stampa_(riga); }

 private:
  Stampa stampa_;
  std::filesystem::path base_;
  int contatore_ = 0;
  int sbagliati_ = 0;
};

// Values as the checks compare them.
std::string testo(bool valore);
std::string testo(std::optional<bool> valore);  // "assente" when absent
std::string testoLista(const std::vector<std::string>& lista);  // ["a", "b"]
std::string testoNumeri(const std::vector<std::uint32_t>& lista);  // [1, 2]
std::string testo(std::int64_t valore);
std::string esitoMuta(const std::optional<std::string>& motivo);  // "ok" when done
std::string esitoGiro(const std::optional<std::string>& messaggio);  // "niente"
// A string-list member of a status object.
std::vector<std::string> lista(const nlohmann::json& stato, const char* chiave);

// Fake devices of the scenarios.
using D = FintoHal::D;
D micInterno(bool predefinito = true);
D iPhone();
D zoomVirtuale();
D airPods();
D micUsb();
D micStereo();
D interfacciaIgnota();
std::vector<D> macDiElvio();
// Changes the first fake device with `uid` (none: nothing happens).
void cambia(FintoHal& hal, const std::string& uid, const std::function<void(D&)>& modifica);

// One engine on a fake Mac and a journal folder, with the quick read-back
// (2 reads, no pause).
struct Scena {
  Scena(FintoHal& hal, const std::filesystem::path& cartella, std::int32_t pid);
  Diari diari;
  Muto muto;
};

}  // namespace zittofono::autotest_banco

#endif  // ZITTOFONO_AUTOTEST_BANCO_H_
