// The counting signal (see stato_audio.h for the encoding).
#include <cmath>
#include <cstdint>

#include "simmac/stato_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {
constexpr std::uint64_t kBitBassiFrame = 20;
constexpr std::uint64_t kMascheraBassaFrame = (std::uint64_t{1} << kBitBassiFrame) - 1;
constexpr std::uint32_t kCanali = 16;
constexpr float kScala = 1.0f / 16777216.0f;  // 2^-24
}  // namespace

float CampioneConteggio(std::uint64_t frame, std::uint32_t canale) {
  std::uint32_t codice = static_cast<std::uint32_t>((frame & kMascheraBassaFrame) * kCanali +
                                                    canale % kCanali + 1);
  // code <= 2^24 fits a float's significand, and scaling by a power of two
  // is exact.
  float valore = static_cast<float>(codice) * kScala;
  return (frame >> kBitBassiFrame) & 1 ? -valore : valore;
}

bool DecodificaCampioneConteggio(float valore, std::uint64_t* frame, std::uint32_t* canale) {
  if (!std::isfinite(valore) || valore == 0.0f) return false;
  bool negativo = valore < 0;
  float modulo = std::fabs(valore);
  if (modulo > 1.0f) return false;
  float scalato = modulo * 16777216.0f;
  if (scalato != std::floor(scalato)) return false;
  std::uint32_t codice = static_cast<std::uint32_t>(scalato) - 1;
  if (frame) {
    *frame = (codice / kCanali) | (negativo ? (std::uint64_t{1} << kBitBassiFrame) : 0);
  }
  if (canale) *canale = codice % kCanali;
  return true;
}

}  // namespace simmac
