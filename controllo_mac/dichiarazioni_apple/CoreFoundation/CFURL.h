// Declarations for the Mac-target compile check only (see ../README.md).
// CoreFoundation: URLs, as far as a file-system path becomes one.
#ifndef ZIMBRANO_DICHIARAZIONI_CFURL_H_
#define ZIMBRANO_DICHIARAZIONI_CFURL_H_

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct __CFURL* CFURLRef;

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);

#ifdef __cplusplus
}
#endif

#endif
