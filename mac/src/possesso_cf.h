// Ownership of Core Foundation objects: a unique_ptr whose deleter is
// CFRelease, so that every object we create is released on every path,
// early returns and exceptions included.
#ifndef MAC_SRC_POSSESSO_CF_H_
#define MAC_SRC_POSSESSO_CF_H_

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <type_traits>

namespace mac {

struct RilascioCF {
  void operator()(CFTypeRef oggetto) const noexcept {
    if (oggetto != nullptr) CFRelease(oggetto);
  }
};

// PossessoCF<CFStringRef> owns one retained CFStringRef (or nothing).
template <typename Ref>
using PossessoCF = std::unique_ptr<std::remove_pointer_t<Ref>, RilascioCF>;

}  // namespace mac

#endif  // MAC_SRC_POSSESSO_CF_H_
