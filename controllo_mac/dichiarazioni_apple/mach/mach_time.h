// Declarations for the Mac-target compile check only (see ../README.md).
// Mach time: the ratio that turns host clock ticks (the host time of audio
// time stamps) into nanoseconds: nanoseconds = ticks * numer / denom.
#ifndef ZIMBRANO_DICHIARAZIONI_MACH_TIME_H_
#define ZIMBRANO_DICHIARAZIONI_MACH_TIME_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
#define KERN_SUCCESS 0

struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

kern_return_t mach_timebase_info(mach_timebase_info_t info);

#ifdef __cplusplus
}
#endif

#endif
