// The journal's informational timestamp. Time itself (the unblock time and
// its window, the read-back pause, the wall clock) comes from
// piattaforma::Orologio, which tests replace with a manual clock so that no
// test sleeps.
#ifndef ZITTOFONO_DIARIO_OROLOGIO_H_
#define ZITTOFONO_DIARIO_OROLOGIO_H_

#include <cstdint>
#include <string>

#include "piattaforma/orologio.h"

namespace zittofono {

// "YYYY-MM-DDTHH:MM:SSZ" for a wall-clock time in UTC.
std::string TestoIsoUtc(std::int64_t secondiUnix);

}  // namespace zittofono

#endif  // ZITTOFONO_DIARIO_OROLOGIO_H_
