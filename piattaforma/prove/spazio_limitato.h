// Test support: running a piece of a test with almost no address space left,
// so that a thread's stack or a large allocation cannot be had and the code
// under test must report it instead of throwing. Linux limits the address
// space of a process (spazio_limitato_linux.cpp); macOS does not enforce
// such a limit, and the tests that need one skip there.
#ifndef PIATTAFORMA_PROVE_SPAZIO_LIMITATO_H_
#define PIATTAFORMA_PROVE_SPAZIO_LIMITATO_H_

#include <cstddef>

namespace piattaforma {

// Sanitizers reserve terabytes of address space: a limit on it would stop
// them, not the code under test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kConSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kConSanitizer = true;
#else
inline constexpr bool kConSanitizer = false;
#endif
#else
inline constexpr bool kConSanitizer = false;
#endif

// Whether LimitaSpazioIndirizzi can work in this build on this system.
[[nodiscard]] bool SpazioLimitabile();

// Limits this process's address space to what it holds now plus `margine`
// bytes, for good. Meant for a child process of a death test. False when the
// system cannot.
[[nodiscard]] bool LimitaSpazioIndirizzi(std::size_t margine);

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_SPAZIO_LIMITATO_H_
