// A pipe whose two ends are close-on-exec, for tests that start programs on
// pipes: a child started by another thread must not inherit our ends, or an
// end of file would never come. Linux sets the flag atomically at creation;
// the host's own file provides it (tubo_linux.cpp, tubo_mac.cpp).
#ifndef PIATTAFORMA_PROVE_TUBO_H_
#define PIATTAFORMA_PROVE_TUBO_H_

namespace piattaforma {

// pipe() with FD_CLOEXEC on both ends: 0, or -1 with errno.
[[nodiscard]] int ApriTubo(int estremi[2]);

// The same, with room for at least `byte` bytes written before anyone reads
// (estremi[1] is written, estremi[0] read): a test can then let a program
// stream into it without a reader thread. Linux grows a pipe; macOS, whose
// pipes cannot grow that far, gives a local socket pair with large buffers.
[[nodiscard]] int ApriTuboCapiente(int estremi[2], int byte);

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_TUBO_H_
