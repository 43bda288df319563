// Declarations for the Mac-target compile check only (see README.md).
// libproc: the executable path of a process, and the process ids of a user.
#ifndef ZIMBRANO_DICHIARAZIONI_LIBPROC_H_
#define ZIMBRANO_DICHIARAZIONI_LIBPROC_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Four times Darwin's MAXPATHLEN (1024), written out because this
// machine's <sys/param.h> has its own MAXPATHLEN.
#define PROC_PIDPATHINFO_MAXSIZE 4096

// The kind of list proc_listpids makes (<sys/proc_info.h>): the processes
// whose effective user id is typeinfo.
#define PROC_UID_ONLY 4

// The bytes of process ids written into buffer; with a null buffer, the
// bytes a buffer needs for the whole list (with some room to spare); 0
// with errno set on failure.
int proc_listpids(uint32_t type, uint32_t typeinfo, void* buffer, int buffersize);

// The length of the path written into buffer (NUL-terminated), 0 with
// errno set on failure.
int proc_pidpath(int pid, void* buffer, uint32_t buffersize);

#ifdef __cplusplus
}
#endif

#endif
