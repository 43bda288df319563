// The running-application list through NSRunningApplication.
#include "applicazioni_mac.h"

#import <AppKit/AppKit.h>

#include <sys/types.h>

#include <new>
#include <type_traits>

static_assert(sizeof(pid_t) == sizeof(std::int32_t) && std::is_signed_v<pid_t>,
              "a pid fits the platform's 32-bit process id");

namespace mac {

bool PidApplicazioniConBundle(const std::string& bundleId,
                              std::vector<std::int32_t>* pids) noexcept {
  pids->clear();
  bool riuscito = true;
  // The caller is a plain C++ thread with no pool of its own: the
  // autoreleased array and strings are released here, at every call.
  @autoreleasepool {
    // nil for text that is not valid UTF-8, which no bundle identifier is.
    NSString* identificatore = [NSString stringWithUTF8String:bundleId.c_str()];
    if (identificatore != nil) {
      NSArray<NSRunningApplication*>* applicazioni =
          [NSRunningApplication runningApplicationsWithBundleIdentifier:identificatore];
      const NSUInteger quante = applicazioni.count;
      try {
        pids->reserve(quante);
        for (NSUInteger i = 0; i < quante; ++i) {
          // -1 stands for an application without a process: nothing to read.
          const pid_t pid = [applicazioni objectAtIndex:i].processIdentifier;
          if (pid > 0) pids->push_back(static_cast<std::int32_t>(pid));
        }
      } catch (const std::bad_alloc&) {
        // Caught inside the pool so that the pool is still drained.
        pids->clear();
        riuscito = false;
      }
    }
  }
  return riuscito;
}

}  // namespace mac
