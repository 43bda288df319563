// Test support: making the test process the one that adopts its orphaned
// descendants, so that an end-to-end test can kill a program's parent, see
// the program re-parented to something other than init, and still reap it.
// Linux has child subreapers; macOS has none, and a test that needs one
// skips there.
#ifndef PIATTAFORMA_PROVE_SOTTOMIETITORE_H_
#define PIATTAFORMA_PROVE_SOTTOMIETITORE_H_

namespace piattaforma {

// Whether this system can make a process a subreaper at all.
[[nodiscard]] bool SottomietitoreDisponibile();

// Starts (`attivo`) or stops adopting orphaned descendants. False, with errno
// set, when the system refuses or cannot.
[[nodiscard]] bool ImpostaSottomietitore(bool attivo);

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_SOTTOMIETITORE_H_
