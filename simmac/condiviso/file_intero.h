// Whole-file reads for the simulated Mac's own files. The descriptor is
// close-on-exec: the simulated Mac lives inside the programs' processes and
// must not leak descriptors into what they start.
#ifndef SIMMAC_CONDIVISO_FILE_INTERO_H_
#define SIMMAC_CONDIVISO_FILE_INTERO_H_

#include <optional>
#include <string>

namespace simmac {

// The file's bytes; absent when it cannot be opened or read.
[[nodiscard]] std::optional<std::string> LeggiFileIntero(const std::string& path);

}  // namespace simmac

#endif  // SIMMAC_CONDIVISO_FILE_INTERO_H_
