// The self-test's bench: throw-away folders, the check that prints one line
// per label (comune::Verifiche, the checker every self-test shares), the
// text forms of values, the fake Macs of the scenarios (the unit tests use
// them too), and a scenario's engine on a fake Mac and a journal folder.
#ifndef ZITTOFONO_AUTOTEST_AUTOTEST_BANCO_H_
#define ZITTOFONO_AUTOTEST_AUTOTEST_BANCO_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "comune/verifiche.h"
#include "diario/diari.h"
#include "diario/disco_diari.h"
#include "hal/finto_hal.h"
#include "motore/muto.h"

namespace zittofono::autotest_banco {

class Banco {
 public:
  using Stampa = std::function<void(const std::string&)>;

  explicit Banco(Stampa stampa);

  // A fresh folder "c1", "c2", ... under the base folder (creation errors
  // are ignored: the scenario's checks will say what went wrong).
  std::filesystem::path Cartella();
  // The journal names in a folder ("diario-..."), sorted; none when it
  // cannot be listed.
  std::vector<std::string> file(const std::filesystem::path& cartella) const;
  // Prints "✓ label", or "✗ label: ottenuto invece di atteso" and counts it.
  // (The name is the one the self-test's description gives its check.)
  void atteso(const std::string& etichetta, const std::string& ottenuto,
              const std::string& atteso) {
    verifiche_.Atteso(etichetta, ottenuto, atteso);
  }

  [[nodiscard]] int Sbagliati() const { return verifiche_.Sbagliati(); }
  const std::filesystem::path& Base() const { return base_; }
  // A line of zittofono's own: the summary.
  void Riga(const std::string& riga) const { verifiche_.Riga(riga); }

 private:
  comune::Verifiche verifiche_;
  std::filesystem::path base_;
  int contatore_ = 0;
};

// Values as the checks compare them.
std::string Testo(bool valore);
std::string Testo(std::optional<bool> valore);  // "assente" when absent
std::string TestoLista(const std::vector<std::string>& lista);  // ["a", "b"]
std::string TestoNumeri(const std::vector<std::uint32_t>& lista);  // [1, 2]
std::string Testo(std::int64_t valore);
std::string EsitoMuta(const std::optional<std::string>& motivo);  // "ok" when done
std::string EsitoGiro(const std::optional<std::string>& messaggio);  // "niente"
// A string-list member of a status object.
std::vector<std::string> Lista(const nlohmann::json& stato, const char* chiave);

// Fake devices of the scenarios, also used by the unit tests.
using D = FintoHal::D;
inline constexpr const char* kUidMicInterno = "BuiltInMicrophoneDevice";
D MicInterno(bool predefinito = true);
D IPhone();
D ZoomVirtuale();
D AirPods();
D MicUsb();
D MicStereo();
D InterfacciaIgnota();
std::vector<D> macDiElvio();
// Changes the first fake device with `uid` (none: nothing happens).
void Cambia(FintoHal& hal, const std::string& uid, const std::function<void(D&)>& modifica);

// The real disk, or a bad one on demand: while `guasto`, every journal write
// fails (a new file cannot be opened, an old one cannot be removed) and
// nothing on the disk changes.
class DiscoGuastabile final : public DiscoDiari {
 public:
  bool guasto = false;

  [[nodiscard]] Esito CreaCartelle(const std::filesystem::path& cartella) override;
  [[nodiscard]] std::optional<std::vector<std::string>> Elenca(
      const std::filesystem::path& cartella) override;
  [[nodiscard]] std::optional<std::string> Leggi(const std::filesystem::path& file) override;
  [[nodiscard]] Descrittore ApriPerScrivere(const std::filesystem::path& file,
                                            unsigned permessi) override;
  [[nodiscard]] std::int64_t Scrivi(Descrittore fd, std::string_view dati) override;
  [[nodiscard]] bool Sincronizza(Descrittore fd) override;
  void Chiudi(Descrittore fd) override;
  [[nodiscard]] Esito Rinomina(const std::filesystem::path& da,
                               const std::filesystem::path& a) override;
  [[nodiscard]] Esito Rimuovi(const std::filesystem::path& file) override;
  [[nodiscard]] bool SincronizzaCartella(const std::filesystem::path& cartella) override;
};

// One engine on a fake Mac and a journal folder, with the quick read-back
// (2 reads, no pause).
struct Scena {
  Scena(FintoHal& hal, const std::filesystem::path& cartella, std::int32_t pid);
  DiscoGuastabile disco;
  Diari diari;
  Muto muto;
};

}  // namespace zittofono::autotest_banco

#endif  // ZITTOFONO_AUTOTEST_AUTOTEST_BANCO_H_
