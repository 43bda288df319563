// The list mode's text: the input devices as a pretty-printed JSON array
// with sorted keys, one object per device in the layer's order, with the
// members "uid", "nome", "vero", "ha_muto", "elementi" ([] when none), "muto"
// (null when unknown), "predefinito", "in_ascolto". "[]" when the text
// cannot be made.
#ifndef ZITTOFONO_ELENCO_H_
#define ZITTOFONO_ELENCO_H_

#include <string>
#include <vector>

#include "dispositivo.h"

namespace zittofono {

std::string testoElenco(const std::vector<Dispositivo>& dispositivi);

}  // namespace zittofono

#endif  // ZITTOFONO_ELENCO_H_
