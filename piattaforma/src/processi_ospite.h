// The process calls whose system call differs between hosts; each host's
// file (processi_linux.cpp, processi_mac.cpp) defines them, and the system's
// Processi (processi_posix.cpp) answers through them. Contracts as in
// piattaforma/processi.h.
#ifndef PIATTAFORMA_SRC_PROCESSI_OSPITE_H_
#define PIATTAFORMA_SRC_PROCESSI_OSPITE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace piattaforma::ospite {

[[nodiscard]] std::optional<std::string> PercorsoEseguibile(std::int32_t pid);
[[nodiscard]] int ApriAttesaFineProcesso(std::int32_t pid);
bool NominaFiloCorrente(const char* nome);

}  // namespace piattaforma::ospite

#endif  // PIATTAFORMA_SRC_PROCESSI_OSPITE_H_
