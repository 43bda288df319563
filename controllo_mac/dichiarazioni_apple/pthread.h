// Declarations for the Mac-target compile check only (see README.md).
// The C library's threads, with Darwin's pthread_setname_np, which names the
// calling thread only (the C library here declares another signature; its
// declaration is moved out of the way).
#ifndef ZIMBRANO_DICHIARAZIONI_PTHREAD_H_
#define ZIMBRANO_DICHIARAZIONI_PTHREAD_H_

#define pthread_setname_np pthread_setname_np_della_libreria_c
#include_next <pthread.h>
#undef pthread_setname_np

#ifdef __cplusplus
extern "C" {
#endif
int pthread_setname_np(const char* name);
#ifdef __cplusplus
}
#endif

#endif  // ZIMBRANO_DICHIARAZIONI_PTHREAD_H_
