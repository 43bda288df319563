// Declarations for the Mac-target compile check only (see ../README.md).
// Dispatch: serial queues, as far as our sources use them.
#ifndef ZIMBRANO_DICHIARAZIONI_DISPATCH_H_
#define ZIMBRANO_DICHIARAZIONI_DISPATCH_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;
#define DISPATCH_QUEUE_SERIAL NULL

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);

#ifdef __cplusplus
}
#endif

#endif
