/*
 * Checks the WAV helpers byte by byte and by behaviour: header fields, truncation of a fractional
 * rate, a file written to memory, accumulator growth and its 32-bit limit, and the argument
 * parsing of the WAV mode. U32 and U16 decode the header's little-endian fields, so each offset is
 * checked independently of the writer.
 */
#include "uscita/file_wav.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "modalita/modalita_wav.h"

namespace captorio {
namespace {

// Builds the value from the highest byte down, so bytes 0x10 0x00 0x00 0x00 read as 16.
std::uint32_t U32(const std::string& h, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(h[at + i]);
  return v;
}
std::uint16_t U16(const std::string& h, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(h[at]) |
                                    (static_cast<unsigned char>(h[at + 1]) << 8));
}

TEST(WavHeader, StereoAt48k) {
  const std::uint64_t frames = 1000;
  const std::string h = IntestazioneWav(frames, 2, 48000);
  ASSERT_EQ(h.size(), kByteIntestazioneWav);
  EXPECT_EQ(h.substr(0, 4), "RIFF");
  // RIFF size: 1000 frames x 2 channels x 4 bytes = 8000, plus the 50 header bytes after the size
  // field.
  EXPECT_EQ(U32(h, 4), frames * 8 + 50);
  EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(h, 16), 18u);
  EXPECT_EQ(U16(h, 20), 3u);       // IEEE float
  EXPECT_EQ(U16(h, 22), 2u);
  EXPECT_EQ(U32(h, 24), 48000u);
  // 384000 = 2 x 48000 x 4, and the block align of 8 is 2 x 4.
  EXPECT_EQ(U32(h, 28), 384000u);  // bytes per second
  EXPECT_EQ(U16(h, 32), 8u);       // block align
  EXPECT_EQ(U16(h, 34), 32u);
  EXPECT_EQ(U16(h, 36), 0u);
  EXPECT_EQ(h.substr(38, 4), "fact");
  EXPECT_EQ(U32(h, 42), 4u);
  EXPECT_EQ(U32(h, 46), frames);
  EXPECT_EQ(h.substr(50, 4), "data");
  EXPECT_EQ(U32(h, 54), frames * 8);
}

TEST(WavHeader, FractionalRateIsTruncated) {
  const std::string h = IntestazioneWav(10, 1, 44100.9);
  EXPECT_EQ(U32(h, 24), 44100u);
  EXPECT_EQ(U32(h, 28), 176403u);  // trunc(1 x 44100.9 x 4)
}

TEST(WavFile, HeaderThenSamples) {
  WavAccumulator acc;
  ASSERT_TRUE(WavAccumulatorInit(acc, 4, 2));
  const float frames[] = {0.5f, -0.5f, 1.0f, 0.0f, -2.0f, 0.25f};
  ASSERT_EQ(AccumulaFrame(acc, frames, 3), EsitoAggiunta::kAggiunti);
  char* memoria = nullptr;
  std::size_t size = 0;
  // open_memstream gathers the writes in a growing buffer; fclose leaves memoria and size holding
  // the final bytes.
  std::FILE* file = open_memstream(&memoria, &size);
  ScriviFileWav(file, acc, 48000);
  std::fclose(file);
  // 58 header bytes plus 3 stereo frames of 8 bytes each = 82.
  ASSERT_EQ(size, 58u + 3 * 8);
  EXPECT_EQ(std::memcmp(memoria + 58, frames, sizeof frames), 0);
  std::free(memoria);

  const LivelliWav livelli = CalcolaLivelli(acc);
  EXPECT_EQ(livelli.picco, 2.0f);
  // The squares 0.25, 0.25, 1, 0, 4 and 0.0625 sum to 5.5625 over 6 samples.
  EXPECT_DOUBLE_EQ(livelli.rms, std::sqrt((0.25 + 0.25 + 1 + 0 + 4 + 0.0625) / 6));
  WavAccumulatorFree(acc);
}

TEST(WavAccumulator, GrowsByDoublingWithoutLosingFrames) {
  WavAccumulator acc;
  ASSERT_TRUE(WavAccumulatorInit(acc, 3, 1));
  std::vector<float> chunk(5);
  for (int giro = 0; giro < 4; ++giro) {
    // The values run 0 to 19 in order, so the check below catches any frame lost or moved by a
    // reallocation.
    for (int i = 0; i < 5; ++i) chunk[i] = static_cast<float>(giro * 5 + i);
    ASSERT_EQ(AccumulaFrame(acc, chunk.data(), 5), EsitoAggiunta::kAggiunti);
  }
  EXPECT_EQ(acc.frameCount, 20u);
  EXPECT_EQ(acc.capacityFrames, 24u);  // 3 -> 6 -> 12 -> 24
  for (int i = 0; i < 20; ++i) EXPECT_EQ(acc.samples[i], i);
  WavAccumulatorFree(acc);
}

TEST(WavAccumulator, NeverHoldsMoreThanThe32BitSizesDescribe) {
  const std::uint64_t massimo = MassimoFrameWav(2);
  // For stereo: 4294967245 / 8 = 536870905.
  EXPECT_EQ(massimo, (0xFFFFFFFFull - 50) / 8);
  EXPECT_LE(massimo * 8 + 50, 0xFFFFFFFFull);
  // An accumulator at the limit refuses more without touching memory.
  WavAccumulator acc;
  // The fields are set by hand with no sample memory: 2 frames exceed the 1 frame left, so
  // AccumulaFrame must refuse before any realloc or memcpy.
  acc.channels = 2;
  acc.frameCount = massimo - 1;
  acc.capacityFrames = massimo - 1;
  const float frames[4] = {};
  EXPECT_EQ(AccumulaFrame(acc, frames, 2), EsitoAggiunta::kLimiteWav);
  EXPECT_EQ(acc.frameCount, massimo - 1);
  // The initial capacity is capped at the limit too.
  EXPECT_EQ(MassimoFrameWav(0), 0u);
  // The test expects the longest WAV duration at 48000 Hz stereo to be floor(536870905 / 48000) =
  // 11184 seconds.
  EXPECT_EQ(SecondiWavMassimi(48000, 2), std::floor(static_cast<double>(massimo) / 48000));
}

TEST(ArgomentiWav, SecondsAndFile) {
  // Each case gives the arguments, then the duration and file name that LeggiArgomentiWav is
  // expected to return; 10 seconds and captorio_capture.wav are the expected defaults.
  struct Caso {
    std::vector<std::string> args;
    double secondi;
    const char* file;
  } casi[] = {
      {{}, 10, "captorio_capture.wav"},        // nothing given
      {{"3"}, 3, "captorio_capture.wav"},      // file defaults
      {{"2.5", "x.wav"}, 2.5, "x.wav"},
      {{"0", "x.wav"}, 10, "x.wav"},           // not above 0
      {{"-4"}, 10, "captorio_capture.wav"},
      {{"dieci"}, 10, "captorio_capture.wav"}, // not a number
      {{" 7"}, 7, "captorio_capture.wav"},     // leading blank
      {{"+4"}, 4, "captorio_capture.wav"},
      {{"5s"}, 5, "captorio_capture.wav"},     // trailing text ignored
      {{"inf"}, 10, "captorio_capture.wav"},   // infinite: no duration
      {{"1e999"}, 10, "captorio_capture.wav"}, // overflows to infinity
      {{"nan"}, 10, "captorio_capture.wav"},
      {{"1e9"}, 1e9, "captorio_capture.wav"},  // finite: capped when recording
      {{"0x10"}, 10, "captorio_capture.wav"},  // hexadecimal reads as its leading 0
      {{"+ 6"}, 10, "captorio_capture.wav"},   // no blank after the sign
      {{".5"}, 0.5, "captorio_capture.wav"},
      {{"3."}, 3, "captorio_capture.wav"},
      {{"2e"}, 2, "captorio_capture.wav"},     // an exponent without digits is trailing text
      {{"1.5E+1x"}, 15, "captorio_capture.wav"},
      {{"."}, 10, "captorio_capture.wav"},
  };
  for (const Caso& c : casi) {
    const ArgomentiWav a = LeggiArgomentiWav(c.args);
    // The first argument labels a failing case; an empty list shows as (none).
    EXPECT_EQ(a.secondi, c.secondi) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(a.file, c.file);
  }
}

}  // namespace
}  // namespace captorio
