// The judge: decides once per polling cycle whether the local user is muted
// in the Zoom meeting, from the meeting menu's audio item (the only source
// that can say "muto" on its own, but blind to push-to-talk) and the
// participant tiles (which follow push-to-talk, but do not say which one is
// the user's). It learns the user's tile by matching a menu change to a
// change of exactly one tile at nearly the same moment, forgets it when it
// contradicts a live menu for too long, refuses "muto" while a tile that
// could be the user's push-to-talk has just come live, and forgets
// everything once Zoom has shown neither menu nor tiles for FINE_RIUNIONE.
//
// Pure logic: the caller passes the time (seconds on a monotonic clock,
// non-decreasing from call to call). Not thread-safe; one caller.
#ifndef VEDETTINO_GIUDIZIO_GIUDICE_H_
#define VEDETTINO_GIUDIZIO_GIUDICE_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "giudizio/scheda.h"

namespace vedettino {

// The verdict: "muto", "attivo" or "sconosciuto" (the frame adds its own
// states), and where it comes from.
struct Verdetto {
  std::string stato;
  std::string fonte;
  bool operator==(const Verdetto&) const = default;
};

class Giudice {
 public:
  static constexpr double FINESTRA_APPRENDIMENTO = 0.8;
  static constexpr double PROTEZIONE_PTT = 3.0;
  static constexpr double CONTRADDIZIONE_MAX = 1.5;
  static constexpr double FINE_RIUNIONE = 10.0;

  Giudice() = default;

  // One cycle: the menu reading (true = muted, false = live, absent = not
  // readable), this cycle's tiles (any order, repeats allowed) and the time.
  Verdetto giro(std::optional<bool> menuMuto, const std::vector<Scheda>& schede, double ora);

  const std::optional<std::string>& mioNome() const { return mioNome_; }
  int conferme() const { return conferme_; }
  const std::map<std::string, double>& riattivate() const { return riattivate_; }
  std::optional<double> contraddizioneDal() const { return contraddizioneDal_; }
  std::optional<double> assenteDal() const { return assenteDal_; }

 private:
  struct CambioScheda {
    std::string nome;
    bool muto;
    double t;
  };
  struct CambioMenu {
    bool muto;
    double t;
  };

  // Per name, whether the tile counts as muted (every copy muted), and
  // whether all its copies agree (only then does a change teach anything).
  struct SchedeAttuali {
    std::map<std::string, bool> muti;
    std::map<std::string, bool> concordi;
  };
  struct Opinione {
    std::optional<bool> muto;
    std::string fonte;
  };

  void DimenticaTutto();
  void SegnaAssenza(bool visibile, double ora);
  static SchedeAttuali RiassumiSchede(const std::vector<Scheda>& schede);
  void SegnaCambioMenu(std::optional<bool> menuMuto, double ora);
  void SegnaCambiSchede(const SchedeAttuali& attuali, double ora);
  void ChiudiFinestrePtt(const std::map<std::string, bool>& muti, double ora);
  void Impara(double ora);
  void DimenticaCambiVecchi(double ora);
  void VerificaContraddizione(std::optional<bool> menuMuto, const std::map<std::string, bool>& muti,
                              double ora);
  Opinione OpinioneSchede(const std::map<std::string, bool>& muti) const;
  Verdetto Decidi(std::optional<bool> menuMuto, const Opinione& opinione) const;

  std::optional<std::string> mioNome_;
  int conferme_ = 0;
  std::optional<bool> menuPrima_;
  std::map<std::string, bool> schedePrima_;
  std::vector<CambioScheda> cambiSchede_;
  std::vector<CambioMenu> cambiMenu_;
  std::map<std::string, double> riattivate_;
  std::optional<double> contraddizioneDal_;
  std::optional<double> assenteDal_;
};

}  // namespace vedettino

#endif  // VEDETTINO_GIUDIZIO_GIUDICE_H_
