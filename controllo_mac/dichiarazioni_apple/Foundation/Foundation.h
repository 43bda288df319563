// Declarations for the Mac-target compile check only (see ../README.md).
// Foundation: the root object, strings, numbers, arrays, UUIDs and the
// process information, as far as our Objective-C++ sources use them.
#ifndef ZIMBRANO_DICHIARAZIONI_FOUNDATION_H_
#define ZIMBRANO_DICHIARAZIONI_FOUNDATION_H_

#include <CoreFoundation/CoreFoundation.h>

// The runtime's own headers, as Foundation's include them: BOOL (bool on
// arm64, signed char on x86_64), YES, NO, nil, NSInteger, NSUInteger and
// the root class NSObject.
#include <objc/NSObjCRuntime.h>
#include <objc/NSObject.h>
#include <objc/objc.h>

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
@property(readonly) const char* UTF8String;
@end

@interface NSNumber : NSObject
+ (NSNumber*)numberWithUnsignedInt:(unsigned int)value;
+ (NSNumber*)numberWithInt:(int)value;
@end

@interface NSArray<ObjectType> : NSObject
+ (instancetype)arrayWithObjects:(const ObjectType[])objects count:(NSUInteger)cnt;
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
@end

@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
+ (instancetype)arrayWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType)anObject;
@end

@interface NSUUID : NSObject
- (instancetype)initWithUUIDString:(NSString*)string;
@property(readonly, copy) NSString* UUIDString;
@end

typedef struct {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(readonly) NSOperatingSystemVersion operatingSystemVersion;
@end

#endif
