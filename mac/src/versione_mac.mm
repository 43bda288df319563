// The running macOS version as NSProcessInfo reports it: the version of the
// system itself, whatever SDK or deployment target this program was built
// with.
#import <Foundation/Foundation.h>

#include "versione_mac.h"

namespace mac {

piattaforma::SystemVersion VersioneSistema() noexcept {
  // A pool of our own: the caller may be a thread without one.
  @autoreleasepool {
    const NSOperatingSystemVersion v = [NSProcessInfo processInfo].operatingSystemVersion;
    return piattaforma::SystemVersion{static_cast<int>(v.majorVersion),
                                      static_cast<int>(v.minorVersion),
                                      static_cast<int>(v.patchVersion)};
  }
}

}  // namespace mac
