// zittofono: the microphone mute guard that the host app runs as a child.
#include <cstdio>
#include <string>
#include <vector>

#include "programma.h"

int main(int argc, char** argv) {
  // Every line must reach the parent at once, even through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return zittofono::principale(std::vector<std::string>(argv, argv + argc));
}
