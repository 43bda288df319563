// Declarations for the Mac-target compile check only (see README.md).
// libproc: the executable path of a process.
#ifndef ZIMBRANO_DICHIARAZIONI_LIBPROC_H_
#define ZIMBRANO_DICHIARAZIONI_LIBPROC_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Four times Darwin's MAXPATHLEN (1024), written out because this
// machine's <sys/param.h> has its own MAXPATHLEN.
#define PROC_PIDPATHINFO_MAXSIZE 4096

// The length of the path written into buffer (NUL-terminated), 0 with
// errno set on failure.
int proc_pidpath(int pid, void* buffer, uint32_t buffersize);

#ifdef __cplusplus
}
#endif

#endif
