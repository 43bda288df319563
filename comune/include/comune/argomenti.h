// A program's arguments as strings, without the program's own name. A parent
// may exec a program with an empty argv (argc 0): then there are none.
#ifndef COMUNE_ARGOMENTI_H_
#define COMUNE_ARGOMENTI_H_

#include <string>
#include <vector>

namespace comune {

[[nodiscard]] std::vector<std::string> Argomenti(int argc, const char* const* argv);

}  // namespace comune

#endif  // COMUNE_ARGOMENTI_H_
