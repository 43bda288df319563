// The baseline for start-up measurements: a C++ program that brings up the
// standard streams, writes nothing and exits.
#include <iostream>

int main() {
  std::cout.flush();
  return 0;
}
