// Declarations for the Mac-target compile check only (see ../README.md).
// CoreFoundation: a bundle's identifier and its Info.plist values.
#ifndef ZIMBRANO_DICHIARAZIONI_CFBUNDLE_H_
#define ZIMBRANO_DICHIARAZIONI_CFBUNDLE_H_

#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFURL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __CFBundle* CFBundleRef;

extern const CFStringRef kCFBundleExecutableKey;

CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

#ifdef __cplusplus
}
#endif

#endif
