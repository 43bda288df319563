// The exit code a command ends with when a step of its capture fails: the
// one place where what failed becomes the number the parent reads.
#ifndef CAPTORIO_MODALITA_CODICE_ESITO_H_
#define CAPTORIO_MODALITA_CODICE_ESITO_H_

#include "cattura/cattura.h"

namespace captorio {

// 0 when done; 11 for the tap, 12 for its format, 13 for the resources.
[[nodiscard]] int CodiceUscitaPer(EsitoCattura esito);

}  // namespace captorio

#endif  // CAPTORIO_MODALITA_CODICE_ESITO_H_
