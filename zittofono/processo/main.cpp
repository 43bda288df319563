// zittofono: the microphone mute guard that the host app runs as a child.
#include <cstdio>

#include "comune/argomenti.h"
#include "processo/programma.h"

int main(int argc, char** argv) {
  // Every line must reach the parent at once, even through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return zittofono::Principale(comune::Argomenti(argc, argv));
}
