// The shared simulated Mac's accessibility, as SystemAx serves it when
// MAC_SIMULATO names a folder.
#ifndef SIMMAC_AX_CONDIVISO_H_
#define SIMMAC_AX_CONDIVISO_H_

#include <memory>
#include <string>

#include "piattaforma/ax.h"
#include "piattaforma/orologio.h"

namespace simmac {

// The shared simulated Mac's accessibility in `cartella`. Slow elements make
// their calls wait on `orologio`, which must outlive the result.
std::unique_ptr<piattaforma::Ax> AxCondiviso(const std::string& cartella,
                                             piattaforma::Orologio& orologio);

}  // namespace simmac

#endif  // SIMMAC_AX_CONDIVISO_H_
