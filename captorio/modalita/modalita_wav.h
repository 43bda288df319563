// The `wav` command: a bench for a developer at a terminal. Captures the
// system output for some seconds through the same tap, aggregate and
// callback as the stream, then writes a 32-bit float WAV file and a summary
// line with duration, peak and RMS level. Returns the exit code.
#ifndef CAPTORIO_MODALITA_MODALITA_WAV_H_
#define CAPTORIO_MODALITA_MODALITA_WAV_H_

#include <string>
#include <vector>

#include "cattura/ambiente.h"

namespace captorio {

inline constexpr double kSecondiWavPredefiniti = 10;
inline constexpr const char* kFileWavPredefinito = "captorio_capture.wav";

struct ArgomentiWav {
  double secondi = kSecondiWavPredefiniti;
  std::string file = kFileWavPredefinito;
};

// From the arguments after "wav": seconds (a decimal number; text that is
// not one, or a value that is not a finite number above 0, gives 10) and the
// file (default "captorio_capture.wav").
ArgomentiWav LeggiArgomentiWav(const std::vector<std::string>& dopoComando);

// The longest capture, in seconds, whose frames the file can describe at
// this rate and channel count.
double SecondiWavMassimi(double sampleRate, std::uint64_t channels);

[[nodiscard]] int ModalitaWav(Ambiente& a, const ArgomentiWav& argomenti);

}  // namespace captorio

#endif  // CAPTORIO_MODALITA_MODALITA_WAV_H_
