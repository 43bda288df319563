/*
 * Tests for CaptorioIOProc. They feed it hand-built AudioBufferLists and check the frames and
 * counters it leaves in a RingBuffer and an IOProcContext. The Callback fixture sets up the ring
 * and context with Prepara, calls the callback with Chiama and drains the ring with Leggi, and
 * TearDown frees the ring. A test must call Prepara before Chiama, and tests that prepare again
 * free the ring first. The cases cover overflow counting, malformed lists, interleaved, planar and
 * multi-buffer layouts, sound detection, the tap's first buffer, a randomized check against the
 * frame-by-frame Riferimento, and a producer and consumer on two threads.
 */
#include "cattura/io_proc.h"

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace captorio {
namespace {

using piattaforma::AudioBufferList;

// A hand-made AudioBufferList whose buffers point into owned sample arrays.
class Lista {
 public:
  // Describes one buffer of the list; extraBytes adds a trailing partial frame beyond the whole
  // samples.
  struct Buffer {
    std::uint32_t channels;   // mNumberChannels
    std::vector<float> data;  // may be empty
    bool nullData = false;
    std::uint32_t extraBytes = 0;  // bytes beyond the samples (a partial frame)
  };
  // Allocates the list as an array of max_align_t so the header and its n AudioBuffer entries are
  // suitably aligned; the extra element covers the rounding down of the division.
  explicit Lista(std::vector<Buffer> buffers) : buffers_(std::move(buffers)) {
    const auto n = static_cast<std::uint32_t>(buffers_.size());
    memoria_ = std::make_unique<std::max_align_t[]>(
        piattaforma::BufferListBytes(n) / sizeof(std::max_align_t) + 1);
    lista_ = reinterpret_cast<AudioBufferList*>(memoria_.get());
    lista_->mNumberBuffers = n;
    piattaforma::AudioBuffer* out = lista_->mBuffers;
    for (std::uint32_t i = 0; i < n; ++i) {
      Buffer& b = buffers_[i];
      // Pads the samples so the stray bytes also point into owned memory; for example extraBytes 5
      // adds (5+3)/4 = 2 floats.
      b.data.resize(b.data.size() + (b.extraBytes + 3) / 4);
      out[i].mNumberChannels = b.channels;
      // The reported size is the original floats times 4 plus extraBytes; for example 6 floats and
      // 5 extra bytes give (8-2)*4+5 = 29 bytes.
      out[i].mDataByteSize =
          static_cast<std::uint32_t>((b.data.size() - (b.extraBytes + 3) / 4) * 4) + b.extraBytes;
      // A null buffer keeps its byte size, so the callback sees a size with no data behind it.
      out[i].mData = b.nullData ? nullptr : b.data.data();
    }
  }
  const AudioBufferList* get() const { return lista_; }
  AudioBufferList* get() { return lista_; }

 private:
  // Owns the arrays that mData points into; they are resized before their pointers are taken, so
  // the pointers stay valid for the Lista's life.
  std::vector<Buffer> buffers_;
  std::unique_ptr<std::max_align_t[]> memoria_;
  AudioBufferList* lista_ = nullptr;
};

// Returns n consecutive values base, base+1, and so on, so a misplaced sample shows up by its
// value.
std::vector<float> Sequenza(int n, float base) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = base + i;
  return v;
}

class Callback : public ::testing::Test {
 protected:
  void Prepara(std::uint64_t capacity, std::uint64_t channels, bool planar) {
    ASSERT_TRUE(RingBufferInit(ring_, capacity, channels));
    IOProcContextInit(ctx_, ring_, planar);
  }
  void TearDown() override { RingBufferFree(ring_); }
  // The context goes in the last, client-data argument, and the callback must return 0 even for
  // malformed input.
  void Chiama(const AudioBufferList* input) {
    EXPECT_EQ(CaptorioIOProc(1, nullptr, input, nullptr, nullptr, nullptr, &ctx_), 0);
  }
  // Reads up to a whole ring in one call, then trims the result to the frames actually read times
  // the channels.
  std::vector<float> Leggi() {
    std::vector<float> out(ring_.capacityFrames * ring_.channels);
    const std::uint64_t n = LeggiDalRing(ring_, out.data(), ring_.capacityFrames);
    out.resize(n * ring_.channels);
    return out;
  }
  RingBuffer ring_;
  IOProcContext ctx_;
};

// Capacity 8 with two calls of 5 frames: the second call stores only 3, so writePos is 8, 2 frames
// are dropped, and frameCount still counts all 10 delivered.
TEST_F(Callback, FullRingDropsTheNewestFramesAndCountsThem) {
  Prepara(8, 1, false);
  Lista cinque({{1, Sequenza(5, 0)}});
  Chiama(cinque.get());
  Chiama(cinque.get());
  EXPECT_EQ(ring_.writePos.load(), 8u);
  EXPECT_EQ(ring_.overflowFrames.load(), 2u);
  EXPECT_EQ(ctx_.frameCount.load(), 10u);
  EXPECT_EQ(ctx_.callbackCount.load(), 2u);
  EXPECT_EQ(Leggi(), (std::vector<float>{0, 1, 2, 3, 4, 0, 1, 2}));
}

// The inputs are a null list, a list of zero buffers, a buffer with null data and a zero-byte
// buffer; each one is counted as a callback but stores nothing.
TEST_F(Callback, MalformedInputIsOnlyCounted) {
  Prepara(8, 2, false);
  Lista vuota({});
  Lista nullo({{2, Sequenza(4, 0), true}});
  Lista zero({Lista::Buffer{2, {}}});
  Chiama(nullptr);
  Chiama(vuota.get());
  Chiama(nullo.get());
  Chiama(zero.get());
  EXPECT_EQ(ctx_.callbackCount.load(), 4u);
  EXPECT_EQ(ctx_.frameCount.load(), 0u);
  EXPECT_EQ(ring_.writePos.load(), 0u);
}

TEST_F(Callback, InterleavedKeepsOnlyWholeFrames) {
  Prepara(8, 2, false);
  // 29 bytes over 8-byte stereo frames gives 3 whole frames; the last 5 bytes are discarded.
  Lista lista({{2, Sequenza(6, 10), false, 5}});  // 3 frames and 5 stray bytes
  Chiama(lista.get());
  EXPECT_EQ(ctx_.frameCount.load(), 3u);
  EXPECT_EQ(Leggi(), Sequenza(6, 10));
}

TEST_F(Callback, InterleavedSmallerThanOneFrameStoresNothing) {
  Prepara(8, 2, false);
  Lista lista({Lista::Buffer{2, {}, false, 4}});  // 4 bytes: half a stereo frame
  Chiama(lista.get());
  EXPECT_EQ(ctx_.frameCount.load(), 0u);
  EXPECT_EQ(ring_.writePos.load(), 0u);
}

// In planar mode ring channel c comes from buffer c, and the output interleaves the channels frame
// by frame.
TEST_F(Callback, PlanarInterleavesOneBufferPerChannel) {
  Prepara(8, 2, true);
  Lista lista({{1, {1, 2, 3}}, {1, {10, 20, 30}}});
  Chiama(lista.get());
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 10, 2, 20, 3, 30}));
}

TEST_F(Callback, PlanarMissingOrShortChannelsAreSilence) {
  Prepara(8, 3, true);
  // Channel 1 has no data, channel 2 has no buffer; buffer 0 sets the count.
  Lista senzaDati({{1, {1, 2, 3}}, {1, {9, 9, 9}, true}});
  Chiama(senzaDati.get());
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 0, 0, 2, 0, 0, 3, 0, 0}));
  // Buffer 0's 3 frames set the count: channel 1 has one frame, so its frames 1 and 2 are silence,
  // and channel 2's fourth sample (11) is ignored.
  Lista corto({{1, {1, 2, 3}}, {1, {7}}, {1, {8, 9, 10, 11}}});
  Chiama(corto.get());
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 7, 8, 2, 0, 9, 3, 0, 10}));
}

TEST_F(Callback, MultiBufferConcatenatesChannelsAndIgnoresSurplus) {
  Prepara(8, 2, false);
  // Buffers of 1 and 2 channels into a stereo ring: buffer 1's second
  // channel does not fit.
  Lista lista({{1, {1, 2}}, {2, {10, 11, 20, 21}}});
  Chiama(lista.get());
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 10, 2, 20}));
}

TEST_F(Callback, MultiBufferFillsMissingChannelsAndFramesWithSilence) {
  Prepara(8, 4, false);
  // A buffer shorter than the first one; ring channel 3 has no source.
  Lista lista({{1, {1, 2, 3}}, {2, {10, 11}}});
  Chiama(lista.get());
  EXPECT_EQ(ctx_.frameCount.load(), 3u);
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 10, 11, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

TEST_F(Callback, MultiBufferFirstCountZeroUsesTheContextsChannels) {
  Prepara(8, 2, false);
  // mNumberChannels 0 on the first buffer: frames are sized by the ring's 2
  // channels (4 floats = 2 frames), but the buffer counts as 1 channel when
  // copied.
  Lista lista({{0, {1, 2, 3, 4}}, {1, {10, 20, 30, 40}}});
  Chiama(lista.get());
  EXPECT_EQ(ctx_.frameCount.load(), 2u);
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 10, 2, 20}));
}

// `n` samples, all zero but the one at `dove`.
std::vector<float> SoloIn(std::size_t n, std::size_t dove, float valore) {
  std::vector<float> v(n, 0.0f);
  v[dove] = valore;
  return v;
}
// `n` samples, all zero but the last.
std::vector<float> SoloUltimo(std::size_t n, float ultimo) { return SoloIn(n, n - 1, ultimo); }

TEST_F(Callback, CyclesWithSoundAreCountedExactZerosOfEitherSignAreNot) {
  // The smallest positive subnormal float, so any nonzero sample, however small, must count as
  // sound.
  const float kMinimo = std::numeric_limits<float>::denorm_min();
  struct Caso {
    const char* nome;
    std::uint64_t canali;
    bool planar;
    std::vector<Lista::Buffer> buffers;
    std::uint64_t conSuono;
  } casi[] = {
      {"interleaved zeros", 2, false, {{2, {0, 0, 0, 0}}}, 0},
      {"negative zeros", 2, false, {{2, {-0.0f, 0, -0.0f, -0.0f}}}, 0},
      {"the smallest sample there is", 2, false, {{2, {0, 0, 0, kMinimo}}}, 1},
      {"an odd sample count ending in sound", 1, false, {{1, {0, 0, -kMinimo}}}, 1},
      {"planar, sound in the second channel only", 2, true, {{1, {0, 0}}, {1, {0, 0.5f}}}, 1},
      {"planar, sound only in a channel the ring has no room for", 2, true,
       {{1, {0, 0}}, {1, {0, 0}}, {1, {1, 1}}}, 0},
      {"planar, sound behind a null buffer", 2, true, {{1, {0, 0}}, {1, {1, 1}, true}}, 0},
      {"multi-buffer, sound in the second buffer", 2, false, {{1, {0, 0}}, {1, {0, 0.25f}}}, 1},
      {"sound far beyond the first samples", 1, false, {{1, SoloUltimo(301, 1e-20f)}}, 1},
      {"a long silence", 1, false, {{1, SoloUltimo(301, 0)}}, 0},
      {"sound in the middle of a long buffer", 1, false, {{1, SoloIn(600, 300, -0.5f)}}, 1},
      {"sound in the first sample only", 1, false, {{1, SoloIn(600, 0, 1e-30f)}}, 1},
      // A full ring drops the frames, but they were heard.
      {"sound in frames the ring drops", 1, false, {{1, SoloUltimo(600, 0.5f)}}, 1},
  };
  // Every case runs twice on a fresh ring of 512 frames, so the expected sound count is twice
  // conSuono; the 600-sample cases overflow that ring, yet their sound still counts.
  for (Caso& c : casi) {
    RingBufferFree(ring_);
    Prepara(512, c.canali, c.planar);
    // Moves the buffers out of the case, so each case can be used only once.
    Lista lista(std::move(c.buffers));
    Chiama(lista.get());
    Chiama(lista.get());
    EXPECT_EQ(ctx_.callbackConSuono.load(), 2 * c.conSuono) << c.nome;
    EXPECT_EQ(ctx_.callbackCount.load(), 2u) << c.nome;
  }
}

TEST_F(Callback, TapBuffersAfterTheSubDevicesOnesAreTheOnesRead) {
  Prepara(8, 2, false);
  // A headset's microphone first (one mono stream), then the tap's stereo
  // stream.
  ctx_.primoBufferTap = 1;
  Lista lista({{1, {0.9f, 0.9f, 0.9f}}, {2, {1, -1, 2, -2, 3, -3}}});
  Chiama(lista.get());
  EXPECT_EQ(ctx_.frameCount.load(), 3u);
  EXPECT_EQ(Leggi(), (std::vector<float>{1, -1, 2, -2, 3, -3}));
  // The microphone's sound is not the tap's.
  Lista tapMuto({{1, {0.9f, 0.9f}}, {2, {0, 0, 0, 0}}});
  Chiama(tapMuto.get());
  // The microphone buffer is nonzero but the tap is silent, so the count stays at 1, from the
  // first call.
  EXPECT_EQ(ctx_.callbackConSuono.load(), 1u);
  // Planar tap streams after two microphone streams.
  RingBufferFree(ring_);
  Prepara(8, 2, true);
  // Planar tap buffers 2 and 3 become ring channels 0 and 1; buffers 0 and 1 are ignored.
  ctx_.primoBufferTap = 2;
  Lista planare({{1, {7, 7}}, {1, {8, 8}}, {1, {1, 2}}, {1, {10, 20}}});
  Chiama(planare.get());
  EXPECT_EQ(Leggi(), (std::vector<float>{1, 10, 2, 20}));
  // A list that ends before the tap's streams: only counted.
  Lista soloMicrofoni({{1, {7, 7}}, {1, {8, 8}}});
  Chiama(soloMicrofoni.get());
  // Prepara re-initialized the context, so these counts cover only the planar call and this one;
  // this call adds no frames.
  EXPECT_EQ(ctx_.callbackCount.load(), 2u);
  EXPECT_EQ(ctx_.frameCount.load(), 2u);
  EXPECT_EQ(ring_.writePos.load(), 2u);
}

// The straightforward frame-by-frame reading of the layout rules, against
// which the run-at-a-time copy is checked.
std::vector<float> Riferimento(const AudioBufferList& in, std::uint64_t channels, bool planar) {
  // Builds the expected interleaved output one frame and one channel at a time, with no runs and
  // no ring.
  std::vector<float> out;
  const piattaforma::AudioBuffer* b = in.mBuffers;
  // Returns silence when the buffer has no data, holds less than one frame of `count` channels, or
  // ends before frame f; otherwise it returns channel j of frame f.
  auto campione = [](const piattaforma::AudioBuffer& buf, std::uint64_t count, std::uint64_t f,
                     std::uint64_t j) -> float {
    if (buf.mData == nullptr) return 0;
    if (buf.mDataByteSize < count * 4) return 0;
    if (f >= buf.mDataByteSize / (count * 4)) return 0;
    return static_cast<const float*>(buf.mData)[f * count + j];
  };
  if (planar) {
    // Planar: buffer 0's float count sets the frames, and ring channels with no buffer get
    // silence.
    for (std::uint64_t f = 0; f < b[0].mDataByteSize / 4; ++f) {
      for (std::uint64_t c = 0; c < channels; ++c) {
        out.push_back(c < in.mNumberBuffers ? campione(b[c], 1, f, 0) : 0.0f);
      }
    }
    return out;
  }
  // A single buffer is strided by the ring's channels whatever its mNumberChannels; with several
  // buffers, buffer 0's count (or the ring's when that is 0) sizes the frames.
  const std::uint64_t first =
      in.mNumberBuffers == 1 ? channels : (b[0].mNumberChannels ? b[0].mNumberChannels : channels);
  for (std::uint64_t f = 0; f < b[0].mDataByteSize / (first * 4); ++f) {
    std::uint64_t k = 0;
    if (in.mNumberBuffers == 1) {
      for (; k < channels; ++k) out.push_back(campione(b[0], channels, f, k));
    } else {
      for (std::uint32_t i = 0; i < in.mNumberBuffers && k < channels; ++i) {
        // A count of 0 is copied as one channel; the channels of successive buffers are
        // concatenated until the ring's channels are filled.
        const std::uint64_t count = b[i].mNumberChannels ? b[i].mNumberChannels : 1;
        for (std::uint64_t j = 0; j < count && k < channels; ++j, ++k) {
          out.push_back(campione(b[i], count, f, j));
        }
      }
    }
    // Pads the ring channels that no buffer reached with silence.
    for (; k < channels; ++k) out.push_back(0);
  }
  return out;
}

TEST_F(Callback, RunCopyMatchesFrameByFrameRulesAcrossTheRingsEnd) {
  // A fixed seed makes a failing trial reproducible from the trial number in the message.
  std::mt19937 random(12345);
  for (int prova = 0; prova < 300; ++prova) {
    // Trials rotate through planar, a single interleaved buffer, and 2 to 4 interleaved buffers.
    const bool planar = prova % 3 == 0;
    const std::uint64_t channels = 1 + random() % 6;
    const std::uint32_t buffers = planar ? 1 + random() % 7 : (prova % 3 == 1 ? 1 : 2 + random() % 3);
    std::vector<Lista::Buffer> descritti;
    float valore = 1;
    for (std::uint32_t i = 0; i < buffers; ++i) {
      // Multi-buffer counts range over 0 to 3, so the zero-count rule is exercised as well.
      const std::uint32_t count = planar ? 1 : (buffers == 1 ? channels : random() % 4);
      const int frames = static_cast<int>(random() % 40);
      const int floats = frames * static_cast<int>(count ? count : 1);
      // Only buffers after the first may be null (1 in 5), and a third of the buffers get 0 to 3
      // stray bytes.
      Lista::Buffer buf{count, Sequenza(floats, valore), i > 0 && random() % 5 == 0,
                        static_cast<std::uint32_t>(random() % 3 == 0 ? random() % 4 : 0)};
      // Keeps buffer 0 from having zero bytes, an input the callback only counts.
      if (i == 0 && floats == 0) buf.data = Sequenza(static_cast<int>(channels), valore);
      // Each buffer's values start 1000 apart, while a buffer holds at most 39*6 = 234 floats, so
      // a sample from the wrong buffer shows up.
      valore += 1000;
      descritti.push_back(std::move(buf));
    }
    Lista lista(std::move(descritti));
    RingBufferFree(ring_);
    Prepara(64, channels, planar);
    // Start somewhere inside the ring so that runs cross its end.
    const std::uint64_t start = random() % 64;
    ring_.writePos = start;
    ring_.readPos = start;
    ring_.readPosCache = start;
    ring_.writePosCache = start;
    Chiama(lista.get());
    const std::vector<float> expected = Riferimento(*lista.get(), channels, planar);
    ASSERT_EQ(Leggi(), expected) << "prova " << prova << " planar " << planar << " channels "
                                 << channels << " buffers " << buffers << " first "
                                 << lista.get()->mBuffers[0].mNumberChannels << " bytes "
                                 << lista.get()->mBuffers[0].mDataByteSize;
  }
}

// The callback on one thread, the consumer on another: every frame read is
// whole and later than the previous one, and every frame delivered is either
// read or counted as dropped.
TEST(CallbackThreads, ProducerAndConsumerOnTwoThreads) {
  constexpr std::uint64_t kCanali = 2;
  constexpr std::uint64_t kNumeroCallback = 4000;
  // 37 divides neither the ring's 256 frames nor the consumer's 64-frame chunks, so writes and
  // reads wrap at shifting offsets.
  constexpr std::uint32_t kFramePerCallback = 37;
  RingBuffer ring;
  ASSERT_TRUE(RingBufferInit(ring, 256, kCanali));
  IOProcContext ctx;
  IOProcContextInit(ctx, ring, false);
  std::atomic<bool> done{false};
  std::thread io([&] {
    std::vector<float> buffer(kFramePerCallback * kCanali);
    Lista lista({{2, buffer}});
    // The samples are rewritten in place through mData before each callback; left holds the frame
    // index, right its negation.
    float* data = static_cast<float*>(lista.get()->mBuffers[0].mData);
    for (std::uint64_t cb = 0; cb < kNumeroCallback; ++cb) {
      for (std::uint32_t f = 0; f < kFramePerCallback; ++f) {
        // The largest index is 4000*37-1 = 147999, below 2^24, so each float is exact and
        // comparisons are reliable.
        const auto frame = static_cast<float>(cb * kFramePerCallback + f);
        data[f * 2] = frame;
        data[f * 2 + 1] = -frame;
      }
      (void)CaptorioIOProc(1, nullptr, lista.get(), nullptr, nullptr, nullptr, &ctx);
      if (cb % 8 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::vector<float> out(64 * kCanali);
  double last = -1;
  std::uint64_t read = 0;
  bool whole = true, ordered = true;
  for (;;) {
    // `done` is loaded before the ring is read, so an empty read after `done` was seen means the
    // producer has finished writing.
    const bool finished = done.load();
    const std::uint64_t n = LeggiDalRing(ring, out.data(), 64);
    for (std::uint64_t f = 0; f < n; ++f) {
      whole = whole && out[f * 2 + 1] == -out[f * 2];
      // Frames the callback drops leave gaps, but the values must still strictly increase.
      ordered = ordered && out[f * 2] > last;
      last = out[f * 2];
    }
    read += n;
    if (n == 0 && finished) break;
  }
  io.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(ctx.callbackCount.load(), kNumeroCallback);
  EXPECT_EQ(ctx.frameCount.load(), kNumeroCallback * kFramePerCallback);
  // Every delivered frame was either read or counted in overflowFrames.
  EXPECT_EQ(read + ring.overflowFrames.load(), ctx.frameCount.load());
  RingBufferFree(ring);
}

}  // namespace
}  // namespace captorio
