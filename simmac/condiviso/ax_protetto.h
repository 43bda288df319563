// The boundary between a program and the shared simulated Mac's
// accessibility: an Ax that forwards every call to another and turns whatever
// it throws (memory that runs out, a state file that cannot be parsed) into
// kAXErrorFailure, the status of a call the system could not serve, or into
// the empty answer of the calls without a status (no application, not
// trusted, a null element, unequal, hash 0). A null inner Ax fails every call
// the same way.
#ifndef SIMMAC_CONDIVISO_AX_PROTETTO_H_
#define SIMMAC_CONDIVISO_AX_PROTETTO_H_

#include <memory>

#include "piattaforma/ax.h"

namespace simmac {

std::unique_ptr<piattaforma::Ax> AxProtetto(std::unique_ptr<piattaforma::Ax> dentro);

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_AX_PROTETTO_H_
