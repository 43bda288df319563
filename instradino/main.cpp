// instradino: lists the audio output devices and switches the default output.
#include <iostream>
#include <string>
#include <vector>

#include "instradino.h"
#include "piattaforma/audio.h"

int main(int argc, char** argv) {
  // A parent may exec us with an empty argv: then there are no arguments.
  std::vector<std::string> argomenti;
  for (int i = 1; i < argc; ++i) argomenti.emplace_back(argv[i]);
  return instradino::Esegui(argomenti, piattaforma::SystemAudio(), std::cout, std::cerr);
}
