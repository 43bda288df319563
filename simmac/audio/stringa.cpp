// String references handed across the audio interface. The receiver owns the
// reference and releases it; on the simulated Mac the object is a plain heap
// string.
#include <string>

#include "piattaforma/audio.h"

namespace piattaforma {

struct StringObject {
  std::string testo;
};

StringRef MakeString(const std::string& utf8) { return new StringObject{utf8}; }

std::string StringValue(StringRef s) { return s ? s->testo : std::string(); }

void ReleaseString(StringRef s) { delete s; }

}  // namespace piattaforma
