// The exit codes of captorio. The parent tells the outcomes apart by them,
// so each keeps its number for good.
#ifndef CAPTORIO_BASE_CODICI_USCITA_H_
#define CAPTORIO_BASE_CODICI_USCITA_H_

namespace captorio {

enum CodiceUscita : int {
  kUscitaOk = 0,
  kUscitaWav = 1,             // the bench: nothing captured, or the file
  kUscitaUso = 2,             // not a command
  kUscitaSistemaVecchio = 10, // older than macOS 14.2
  kUscitaTap = 11,            // the tap or its format could not be had
  kUscitaFormato = 12,        // the tap is not 32-bit float PCM
  kUscitaRisorse = 13,        // memory, threads, descriptors, the aggregate
  kUscitaCambioDevice = 14,   // the stream cannot follow a new default output
};

}  // namespace captorio

#endif  // CAPTORIO_BASE_CODICI_USCITA_H_
