// Declarations for the Mac-target compile check only (see ../README.md).
// AppKit: the running-application list, as far as our Objective-C++
// sources use it.
#ifndef ZIMBRANO_DICHIARAZIONI_APPKIT_H_
#define ZIMBRANO_DICHIARAZIONI_APPKIT_H_

#include <sys/types.h>

#include <Foundation/Foundation.h>

@interface NSRunningApplication : NSObject
// -1 for an application that has no process.
@property(readonly) pid_t processIdentifier;
// An empty array when no running application has the identifier.
+ (NSArray<NSRunningApplication*>*)runningApplicationsWithBundleIdentifier:
    (NSString*)bundleIdentifier;
@end

#endif
