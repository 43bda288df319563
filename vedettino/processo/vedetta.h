// The frame of vedettino: one reading of Zoom per cycle (find it, check the
// accessibility permission, read the menu and the tiles within GIRO_MAX,
// ask the judge; a read refused for want of the permission turns the cycle
// into a missing permission) and the polling loop that prints a JSON line when the
// verdict changes and about once a second otherwise, until the parent is
// gone. Single-threaded.
#ifndef VEDETTINO_PROCESSO_VEDETTA_H_
#define VEDETTINO_PROCESSO_VEDETTA_H_

#include <functional>
#include <string>
#include <string_view>

#include "ax/scadenza.h"
#include "ax/spia_permesso.h"
#include "giudizio/giudice.h"
#include "piattaforma/ax.h"
#include "piattaforma/orologio.h"
#include "piattaforma/processi.h"

namespace vedettino {

inline constexpr const char* ZOOM_BUNDLE = "us.zoom.xos";
inline constexpr double GIRO_MAX = 0.5;
inline constexpr float kTimeoutMessaggi = 0.3f;
inline constexpr double kBattito = 1.0;
inline constexpr double kPausa = 0.1;

class Vedetta {
 public:
  // `scrivi` receives each output line without its newline.
  Vedetta(piattaforma::Ax& ax, piattaforma::Orologio& orologio,
          std::function<void(std::string_view)> scrivi);
  Vedetta(const Vedetta&) = delete;
  Vedetta& operator=(const Vedetta&) = delete;

  // One reading of Zoom and, when it was made in time, the judge's verdict.
  [[nodiscard]] Verdetto statoAdesso();
  void stampa(const Verdetto& verdetto);

  // The polling loop. Returns the exit status 0 once the parent is gone:
  // `processi` gives another parent than at the loop's start, or init
  // (comune::PadreAndato).
  [[nodiscard]] int Sorveglia(piattaforma::Processi& processi);

  Giudice& giudice() { return giudice_; }

 private:
  piattaforma::Ax& ax_;
  SpiaPermesso spia_;  // the readings of Zoom go through it
  piattaforma::Orologio& orologio_;
  std::function<void(std::string_view)> scrivi_;
  Scadenza scadenza_;
  Giudice giudice_;
};

}  // namespace vedettino

#endif  // VEDETTINO_PROCESSO_VEDETTA_H_
