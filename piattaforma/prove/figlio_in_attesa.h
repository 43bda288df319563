// A forked child that lives until the test lets it go, for tests that watch
// a process end. The child only blocks on a pipe and leaves with _exit, so it
// runs none of the test's code and repeats none of its buffered output.
#ifndef PIATTAFORMA_PROVE_FIGLIO_IN_ATTESA_H_
#define PIATTAFORMA_PROVE_FIGLIO_IN_ATTESA_H_

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace piattaforma {

class FiglioInAttesa {
 public:
  // pid() is -1 when the child could not be started.
  FiglioInAttesa() {
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(tubo[1]);
      char c;
      (void)::read(tubo[0], &c, 1);  // returns once the parent's end closes
      ::_exit(0);
    }
    ::close(tubo[0]);
    if (pid_ < 0) {
      ::close(tubo[1]);
      return;
    }
    scrittura_ = tubo[1];
  }
  ~FiglioInAttesa() {
    Libera();
    Raccogli();
  }
  FiglioInAttesa(const FiglioInAttesa&) = delete;
  FiglioInAttesa& operator=(const FiglioInAttesa&) = delete;

  pid_t pid() const { return pid_; }

  // Lets the child end. Safe from any thread, once.
  void Libera() {
    if (scrittura_ >= 0) ::close(scrittura_);
    scrittura_ = -1;
  }
  // Waits for the child to end after Libera; true when it was reaped here.
  bool Raccogli() {
    if (pid_ <= 0) return false;
    int stato = 0;
    const bool raccolto = ::waitpid(pid_, &stato, 0) == pid_;
    pid_ = -1;
    return raccolto;
  }

 private:
  pid_t pid_ = -1;
  int scrittura_ = -1;
};

}  // namespace piattaforma

#endif  // PIATTAFORMA_PROVE_FIGLIO_IN_ATTESA_H_
