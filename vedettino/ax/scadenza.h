// The deadline of the reading under way, shared by the frame (which opens
// and closes it around one reading of Zoom) and the walks (which stop once
// it has passed). Outside a reading it lies in the distant future.
#ifndef VEDETTINO_AX_SCADENZA_H_
#define VEDETTINO_AX_SCADENZA_H_

#include <limits>

#include "piattaforma/orologio.h"

namespace vedettino {

class Scadenza {
 public:
  explicit Scadenza(piattaforma::Orologio& orologio) : orologio_(orologio) {}

  void Apri(double durata) { scadenzaGiro_ = orologio_.Adesso() + durata; }
  void Chiudi() { scadenzaGiro_ = std::numeric_limits<double>::infinity(); }
  // True when the current time is later than the deadline.
  [[nodiscard]] bool giroScaduto() const { return orologio_.Adesso() > scadenzaGiro_; }

 private:
  piattaforma::Orologio& orologio_;
  double scadenzaGiro_ = std::numeric_limits<double>::infinity();
};

}  // namespace vedettino

#endif  // VEDETTINO_AX_SCADENZA_H_
