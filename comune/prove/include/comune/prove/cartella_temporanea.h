// Test support: a fresh folder under the system's temporary folder, removed
// with everything in it when the object goes away.
#ifndef COMUNE_PROVE_CARTELLA_TEMPORANEA_H_
#define COMUNE_PROVE_CARTELLA_TEMPORANEA_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace comune::prove {

class CartellaTemporanea {
 public:
  // `prefisso` names the folder ("zittofono-e2e" gives ".../zittofono-e2e-XXXXXX").
  // If it cannot be made, Percorso() is empty and Valida() false.
  explicit CartellaTemporanea(std::string_view prefisso = "zimbrano");
  ~CartellaTemporanea();
  CartellaTemporanea(const CartellaTemporanea&) = delete;
  CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

  [[nodiscard]] bool Valida() const { return !percorso_.empty(); }
  [[nodiscard]] const std::filesystem::path& Percorso() const { return percorso_; }
  [[nodiscard]] std::string Testo() const { return percorso_.string(); }
  [[nodiscard]] std::filesystem::path operator/(std::string_view nome) const {
    return percorso_ / nome;
  }

 private:
  std::filesystem::path percorso_;
};

}  // namespace comune::prove

#endif  // COMUNE_PROVE_CARTELLA_TEMPORANEA_H_
