// The list mode's text: the input devices as a pretty-printed JSON array
// with sorted keys, one object per device in the layer's order, with the
// members "uid", "nome", "vero", "ha_muto", "elementi" ([] when none), "muto"
// (null when unknown), "predefinito", "in_ascolto". "[]" when the text
// cannot be made.
#ifndef ZITTOFONO_PROCESSO_ELENCO_H_
#define ZITTOFONO_PROCESSO_ELENCO_H_

#include <string>
#include <vector>

#include "hal/dispositivo.h"

namespace zittofono {

std::string TestoElenco(const std::vector<Dispositivo>& dispositivi);

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_ELENCO_H_
