// The exit codes instradino reports to its parent. Each outcome has its own
// code so the parent can tell a refused switch from a missing device or a
// wrong call without reading standard error.
#ifndef INSTRADINO_ESITI_H_
#define INSTRADINO_ESITI_H_

namespace instradino {

constexpr int kEsitoFatto = 0;             // listed, or switched
constexpr int kEsitoSetFallito = 1;        // the system refused the switch
constexpr int kEsitoNessunaUscita = 2;     // no output device matches the fragment
constexpr int kEsitoUso = 64;              // wrong command line (EX_USAGE)

}  // namespace instradino

#endif  // INSTRADINO_ESITI_H_
