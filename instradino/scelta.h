// Choosing an output device by a fragment of its name.
#ifndef INSTRADINO_SCELTA_H_
#define INSTRADINO_SCELTA_H_

#include <optional>
#include <string_view>
#include <vector>

#include "uscite.h"

namespace instradino {

// The first device, in list order, whose lower-cased name contains the
// lower-cased `frammento` (see comune/testo.h); nothing when none does or when
// `frammento` is empty.
[[nodiscard]] std::optional<Uscita> PrimaCorrispondenza(const std::vector<Uscita>& uscite,
                                                        std::string_view frammento);

}  // namespace instradino

#endif  // INSTRADINO_SCELTA_H_
