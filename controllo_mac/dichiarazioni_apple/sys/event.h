// Declarations for the Mac-target compile check only (see ../README.md).
// Darwin's kernel event queue: kqueue, kevent and the process filter.
#ifndef ZIMBRANO_DICHIARAZIONI_SYS_EVENT_H_
#define ZIMBRANO_DICHIARAZIONI_SYS_EVENT_H_

#include <stddef.h>
#include <stdint.h>
#include <time.h>

// Darwin's layout: 32 bytes on a 64-bit Mac.
struct kevent {
  uintptr_t ident;  // the identifier, here a process id
  int16_t filter;
  uint16_t flags;
  uint32_t fflags;  // filter-specific flags
  intptr_t data;    // filter-specific data
  void* udata;      // opaque to the kernel
};
#ifdef __cplusplus
static_assert(sizeof(struct kevent) == 32, "Darwin's struct kevent on a 64-bit Mac");
static_assert(offsetof(struct kevent, filter) == 8 && offsetof(struct kevent, flags) == 10 &&
                  offsetof(struct kevent, fflags) == 12 && offsetof(struct kevent, data) == 16 &&
                  offsetof(struct kevent, udata) == 24,
              "Darwin's struct kevent field offsets");
#endif

// Fills every field of the event that kevp points to.
#define EV_SET(kevp, a, b, c, d, e, f) \
  do {                                 \
    struct kevent* ev_set_p_ = (kevp); \
    ev_set_p_->ident = (a);            \
    ev_set_p_->filter = (b);           \
    ev_set_p_->flags = (c);            \
    ev_set_p_->fflags = (d);           \
    ev_set_p_->data = (e);             \
    ev_set_p_->udata = (f);            \
  } while (0)

// Filters.
#define EVFILT_PROC (-5)

// Actions and flags.
#define EV_ADD 0x0001
#define EV_ONESHOT 0x0010

// Process filter flags.
#define NOTE_EXIT 0x80000000U

#ifdef __cplusplus
extern "C" {
#endif

int kqueue(void);
int kevent(int kq, const struct kevent* changelist, int nchanges, struct kevent* eventlist,
           int nevents, const struct timespec* timeout);

#ifdef __cplusplus
}
#endif

#endif
