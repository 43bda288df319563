// Declarations for the Mac-target compile check only (see ../README.md).
// ApplicationServices: the accessibility interface (AXError, AXValue and
// AXUIElement of HIServices), as far as our sources use it.
#ifndef ZIMBRANO_DICHIARAZIONI_APPLICATIONSERVICES_H_
#define ZIMBRANO_DICHIARAZIONI_APPLICATIONSERVICES_H_

#include <stdint.h>
#include <sys/types.h>

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// Error codes. The SDK declares them with CF_ENUM, which in C++ makes
// AXError an enumeration of its own on a signed 32-bit base: a plain int
// does not convert to it without a cast, and so it is declared here.
enum AXError : int32_t {
  kAXErrorSuccess = 0,
  kAXErrorFailure = -25200,
  kAXErrorIllegalArgument = -25201,
  kAXErrorInvalidUIElement = -25202,
  kAXErrorInvalidUIElementObserver = -25203,
  kAXErrorCannotComplete = -25204,
  kAXErrorAttributeUnsupported = -25205,
  kAXErrorActionUnsupported = -25206,
  kAXErrorNotificationUnsupported = -25207,
  kAXErrorNotImplemented = -25208,
  kAXErrorNotificationAlreadyRegistered = -25209,
  kAXErrorNotificationNotRegistered = -25210,
  kAXErrorAPIDisabled = -25211,
  kAXErrorNoValue = -25212,
  kAXErrorParameterizedAttributeUnsupported = -25213,
  kAXErrorNotEnoughPrecision = -25214,
};

// Wrapped values (AXValue). The enumeration (CF_ENUM on UInt32) carries the
// names introduced in macOS 10.11; the older names are plain UInt32
// constants of the same values, which C++ does not turn into an AXValueType
// by itself.
enum AXValueType : UInt32 {
  kAXValueTypeCGPoint = 1,
  kAXValueTypeCGSize = 2,
  kAXValueTypeCGRect = 3,
  kAXValueTypeCFRange = 4,
  kAXValueTypeAXError = 5,
  kAXValueTypeIllegal = 0,
};
static const UInt32 kAXValueAXErrorType = kAXValueTypeAXError;

typedef const struct __AXValue* AXValueRef;
CFTypeID AXValueGetTypeID(void);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr);

// Elements. CF_OPTIONS in C++ is the base type itself plus unnamed constants.
typedef const struct __AXUIElement* AXUIElementRef;
typedef UInt32 AXCopyMultipleAttributeOptions;
enum : UInt32 { kAXCopyMultipleAttributeOptionStopOnError = 0x1 };

Boolean AXIsProcessTrusted(void);
CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateSystemWide(void);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value);
AXError AXUIElementCopyAttributeValues(AXUIElementRef element, CFStringRef attribute,
                                       CFIndex index, CFIndex maxValues, CFArrayRef* values);
AXError AXUIElementCopyMultipleAttributeValues(AXUIElementRef element, CFArrayRef attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               CFArrayRef* values);

#ifdef __cplusplus
}
#endif

#endif
