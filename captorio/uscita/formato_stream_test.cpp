/*
 * Pins the stream header's exact bytes, the choice of output channel count and the down-mix
 * arithmetic, including its use of double precision.
 */
#include "uscita/formato_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace captorio {
namespace {

TEST(Intestazione, ExactBytes) {
  EXPECT_EQ(IntestazioneStream(48000, 2),
            "{\"proto\":1,\"sampleRate\":48000,\"channels\":2,\"format\":\"f32le\"}\n");
  // The rate 44100.7 appears as 44100 in the header.
  EXPECT_EQ(IntestazioneStream(44100.7, 1),
            "{\"proto\":1,\"sampleRate\":44100,\"channels\":1,\"format\":\"f32le\"}\n");
}

TEST(Intestazione, OutputChannels) {
  EXPECT_EQ(CanaliUscita(1), 1u);
  EXPECT_EQ(CanaliUscita(2), 2u);
  EXPECT_EQ(CanaliUscita(3), 2u);
  EXPECT_EQ(CanaliUscita(6), 2u);
}

TEST(ConvertiCanali, Layouts) {
  struct Caso {
    const char* nome;
    std::vector<float> in;
    std::uint64_t tap, out;
    std::vector<float> expected;
  } casi[] = {
      {"mono passes through", {0.5f, -0.25f}, 1, 1, {0.5f, -0.25f}},
      {"stereo unchanged", {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"six channels: even left, odd right", {1, 10, 2, 20, 3, 30}, 6, 2, {2, 20}},
      {"three channels: left 0 and 2, right 1", {1, 5, 3}, 3, 2, {2, 5}},
      {"mono down to one from stereo: left mean", {1, 3}, 2, 1, {1}},
  };
  // The frame count comes from the input length: 6 samples of a 6-channel tap make 1 frame, mixed
  // to left (1 + 2 + 3) / 3 = 2 and right (10 + 20 + 30) / 3 = 20.
  for (const Caso& c : casi) {
    const std::uint64_t frames = c.in.size() / c.tap;
    std::vector<float> out(frames * c.out);
    ConvertiCanali(c.in.data(), c.tap, out.data(), c.out, frames);
    EXPECT_EQ(out, c.expected) << c.nome;
  }
}

TEST(ConvertiCanali, MeanIsComputedInDoublePrecision) {
  // In single precision 1e8 + 1 - 1e8 loses the 1; the mean of (1e8, 1, -1e8)
  // taken in double keeps it.
  const std::vector<float> in = {1e8f, 0, 1, 0, -1e8f, 0};
  float out[2];
  ConvertiCanali(in.data(), 6, out, 2, 1);
  // Left averages 1e8, 1 and -1e8 to 1/3; right averages three zeros.
  EXPECT_FLOAT_EQ(out[0], 1.0f / 3.0f);
  EXPECT_EQ(out[1], 0.0f);
}

}  // namespace
}  // namespace captorio
