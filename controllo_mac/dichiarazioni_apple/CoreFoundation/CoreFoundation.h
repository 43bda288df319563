// Declarations for the Mac-target compile check only (see ../README.md).
// CoreFoundation: base types, memory management, identity, strings, numbers,
// booleans, arrays, dictionaries, UUIDs, run loop modes.
#ifndef ZIMBRANO_DICHIARAZIONI_COREFOUNDATION_H_
#define ZIMBRANO_DICHIARAZIONI_COREFOUNDATION_H_

#include <stddef.h>
#include <stdint.h>

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// The CoreFoundation subset that the Mac-target sources compile against: opaque reference types,
// retain and release, identity, and the creating and reading calls for strings, numbers, booleans,
// arrays, dictionaries and UUIDs. CFRangeMake is the only function with a body; every other one is
// a declaration, so calls type-check and nothing here runs. Each type comes as a const and a
// non-const struct pointer, so a mutable reference converts to its immutable type where a call
// asks for one, and never the reverse.
typedef signed long CFIndex;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef const void* CFTypeRef;

typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;
// Fills the two fields in order; length counts units from location, so CFRangeMake(0,
// CFStringGetLength(s)) spans all of s.
static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
  CFRange range;
  range.location = loc;
  range.length = len;
  return range;
}

typedef const struct __CFAllocator* CFAllocatorRef;
// The allocator argument that the Create calls below take for ordinary allocation.
extern const CFAllocatorRef kCFAllocatorDefault;

typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFUUID* CFUUIDRef;
typedef struct __CFRunLoop* CFRunLoopRef;

// Memory management and identity.
CFTypeRef CFRetain(CFTypeRef cf);
// By CoreFoundation's create rule, a reference returned by a call with Create in its name is owned
// by the caller and needs exactly one CFRelease; references from Get calls are not owned and must
// not be released.
void CFRelease(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);

// Strings.
// An encoding is any UInt32; the built-in ones are an enum of that type,
// as CF_ENUM(CFStringEncoding, CFStringBuiltInEncodings) declares them.
typedef UInt32 CFStringEncoding;
typedef enum CFStringBuiltInEncodings : CFStringEncoding CFStringBuiltInEncodings;
enum CFStringBuiltInEncodings : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
CFTypeID CFStringGetTypeID(void);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// May return NULL when the string holds no buffer in that encoding; the caller then copies with
// CFStringGetCString into a buffer of CFStringGetMaximumSizeForEncoding bytes plus one for the
// terminating NUL.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding,
                         UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                         CFIndex maxBufLen, CFIndex* usedBufLen);
// The empty literals on both sides let only a string literal through; the constant string it makes
// is not released.
#define CFSTR(cStr) ((CFStringRef)__builtin___CFStringMakeConstantString("" cStr ""))

// Numbers and booleans.
// CF_ENUM(CFIndex, CFNumberType).
typedef enum CFNumberType : CFIndex CFNumberType;
// The fixed underlying CFIndex gives the same type as the SDK's CF_ENUM, so passing and comparing
// these constants behave alike.
enum CFNumberType : CFIndex {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16,
};
CFTypeID CFNumberGetTypeID(void);
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
// Converts to the requested type and returns false when the conversion loses information, so a
// caller checks the result before using *valuePtr.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
CFTypeID CFBooleanGetTypeID(void);
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// Arrays.
typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);
typedef struct {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;
// With these callbacks an array retains each value it takes in and releases it when it is
// destroyed, so the caller may release its own reference after appending.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
CFTypeID CFArrayGetTypeID(void);
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);
void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
CFIndex CFArrayGetCount(CFArrayRef theArray);
// Follows the get rule; idx must lie in 0 up to CFArrayGetCount minus one.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

// Dictionaries.
typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
// Keys also need a hash callback; these retain keys and values and match keys with CFEqual and
// CFHash, so equal strings find the same entry.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFTypeID CFDictionaryGetTypeID(void);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
// NULL when the key is absent; the value is not owned by the caller.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);

// UUIDs.
CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
// A Create call, so the returned string is released by the caller.
CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);

// Run loops.
extern const CFStringRef kCFRunLoopCommonModes;
CFRunLoopRef CFRunLoopGetCurrent(void);

#ifdef __cplusplus
}
#endif

#endif
