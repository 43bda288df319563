// instradino: lists the audio output devices and switches the default output.
#include <iostream>

#include "comune/argomenti.h"
#include "instradino.h"
#include "piattaforma/audio.h"

int main(int argc, char** argv) {
  return instradino::Esegui(comune::Argomenti(argc, argv), piattaforma::SystemAudio(), std::cout,
                            std::cerr);
}
