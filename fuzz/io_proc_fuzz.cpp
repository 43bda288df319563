// The capture callback fed arbitrary buffer lists, interleaved with reads by
// the consumer, on a small ring (1 to 64 frames, 1 to 8 channels). Buffer
// lists come in every shape: missing, empty, one or many buffers, any
// channel count (0 included), any byte size (not a multiple of a frame or of
// a sample included), null data pointers, planar or interleaved, and each
// buffer and the list itself are allocated to their exact size, so the
// address sanitizer sees any read past them or any write past the ring.
//
// Properties, after every step:
// - 0 <= writePos - readPos <= capacityFrames, both positions only grow;
// - writePos, readPos, overflowFrames, callbackCount and frameCount are what
//   the capture rules give for the callbacks and reads so far;
// - every frame the consumer reads is the frame the rules say the callback
//   stored (missing channels and frames as silence, surplus ignored), in
//   order, and nothing that did not fit overwrote unread frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cattura/io_proc.h"
#include "cattura/ring_buffer.h"
#include "supporto.h"

namespace {

using piattaforma::AudioBuffer;
using piattaforma::AudioBufferList;

struct Modello {
  std::deque<std::vector<float>> frame;  // stored and not yet read
  std::uint64_t scritti = 0, letti = 0, persi = 0, chiamate = 0, consegnati = 0;
};

float campione(const AudioBuffer& b, std::uint64_t indice) {
  const std::uint64_t quanti = b.mDataByteSize / sizeof(float);
  if (b.mData == nullptr || indice >= quanti) return 0.0f;
  float v;
  std::memcpy(&v, static_cast<const char*>(b.mData) + indice * sizeof(float), sizeof v);
  return v;
}

// One callback by the rules, on the model.
void callbackAtteso(Modello& m, const AudioBufferList* lista, bool planar, std::uint64_t canali,
                    std::uint64_t capacita) {
  ++m.chiamate;
  if (lista == nullptr || lista->mNumberBuffers == 0) return;
  const std::uint32_t nb = lista->mNumberBuffers;
  const AudioBuffer* b = lista->mBuffers;
  if (b[0].mData == nullptr || b[0].mDataByteSize == 0) return;

  std::uint64_t offerti;
  if (planar) {
    offerti = b[0].mDataByteSize / 4;
  } else if (nb == 1) {
    offerti = b[0].mDataByteSize / (canali * 4);
  } else {
    const std::uint64_t primo = b[0].mNumberChannels != 0 ? b[0].mNumberChannels : canali;
    offerti = b[0].mDataByteSize / (primo * 4);
  }
  const std::uint64_t libero = capacita - m.frame.size();
  const std::uint64_t presi = offerti < libero ? offerti : libero;
  m.persi += offerti - presi;
  for (std::uint64_t f = 0; f < presi; ++f) {
    std::vector<float> fr(canali, 0.0f);
    if (planar) {
      for (std::uint64_t c = 0; c < canali; ++c)
        if (c < nb) fr[c] = campione(b[c], f);
    } else if (nb == 1) {
      for (std::uint64_t c = 0; c < canali; ++c) fr[c] = campione(b[0], f * canali + c);
    } else {
      std::uint64_t k = 0;
      for (std::uint32_t i = 0; i < nb && k < canali; ++i) {
        const std::uint64_t propri = b[i].mNumberChannels != 0 ? b[i].mNumberChannels : 1;
        const std::uint64_t suoiFrame =
            b[i].mData == nullptr ? 0 : b[i].mDataByteSize / (propri * 4);
        for (std::uint64_t j = 0; j < propri && k < canali; ++j, ++k)
          fr[k] = f < suoiFrame ? campione(b[i], f * propri + j) : 0.0f;
      }
    }
    m.frame.push_back(std::move(fr));
  }
  m.scritti += presi;
  m.consegnati += offerti;
}

// A buffer list of the input's choosing, each piece allocated to its size.
struct Lista {
  AudioBufferList* lista = nullptr;
  std::vector<void*> dati;
  ~Lista() {
    for (void* p : dati) std::free(p);
    std::free(lista);
  }
};

void costruisci(fuzz::Lettore& in, Lista& l) {
  const std::uint8_t forma = in.byte();
  if (forma % 32 == 0) return;  // no list at all
  const std::uint32_t nb = forma % 8 == 1 ? 4 + in.byte() % 6 : in.byte() % 4;
  const std::size_t byte = piattaforma::BufferListBytes(nb);
  l.lista = static_cast<AudioBufferList*>(std::malloc(byte));
  std::memset(static_cast<void*>(l.lista), 0, byte);
  l.lista->mNumberBuffers = nb;
  for (std::uint32_t i = 0; i < nb; ++i) {
    AudioBuffer& b = l.lista->mBuffers[i];
    const std::uint8_t tipo = in.byte();
    b.mNumberChannels = tipo % 5;
    std::uint32_t dimensione = in.u16() % 700;
    if (tipo & 0x10) dimensione &= ~3u;  // whole samples
    b.mDataByteSize = dimensione;
    if (tipo % 16 == 15) continue;  // null data pointer
    void* p = std::malloc(dimensione);
    if (p == nullptr) continue;
    l.dati.push_back(p);
    for (std::uint32_t s = 0; s + 4 <= dimensione; s += 4) {
      const float v = static_cast<float>(i * 100000 + s / 4) + 0.5f;
      std::memcpy(static_cast<char*>(p) + s, &v, sizeof v);
    }
    if (dimensione % 4 != 0) std::memset(static_cast<char*>(p) + (dimensione & ~3u), 0x7f, dimensione % 4);
    b.mData = p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  const std::uint64_t capacita = 1 + in.byte() % 64;
  const std::uint64_t canali = 1 + in.byte() % 8;
  captorio::RingBuffer ring;
  VERIFICA(captorio::RingBufferInit(ring, capacita, canali), "ring non creato");
  captorio::IOProcContext ctx;
  captorio::IOProcContextInit(ctx, ring, in.bit());
  Modello m;

  for (int passo = 0; passo < 300 && !in.finito(); ++passo) {
    const std::uint8_t op = in.byte();
    // What this step did, for messages: built only when a check fails.
    std::string (*descrivi)(bool, std::int64_t) = nullptr;
    std::int64_t quanti = 0;
    const auto cosa = [&] { return descrivi(ctx.planar, quanti); };
    if (op % 8 < 5) {
      Lista l;
      costruisci(in, l);
      quanti = l.lista ? l.lista->mNumberBuffers : -1;
      descrivi = [](bool planar, std::int64_t n) {
        return "callback " + std::string(planar ? "planare" : "interleaved") + " con " +
               (n >= 0 ? std::to_string(n) + " buffer" : "lista nulla");
      };
      (void)captorio::CaptorioIOProc(1, nullptr, l.lista, nullptr, nullptr, nullptr, &ctx);
      callbackAtteso(m, l.lista, ctx.planar, canali, capacita);
    } else if (op % 8 < 7) {
      const std::uint64_t chiesti = in.byte() % (2 * capacita + 1);
      float* dest = static_cast<float*>(std::malloc(chiesti * canali * sizeof(float)));
      std::uint64_t disponibili = 0;
      const std::uint64_t presi = captorio::LeggiDalRing(ring, dest, chiesti, &disponibili);
      quanti = static_cast<std::int64_t>(chiesti);
      descrivi = [](bool, std::int64_t n) { return "lettura di " + std::to_string(n); };
      const std::uint64_t attesi = chiesti < m.frame.size() ? chiesti : m.frame.size();
      VERIFICA(presi == attesi, cosa() + ": letti " + std::to_string(presi) + ", attesi " +
                                    std::to_string(attesi));
      VERIFICA(disponibili >= presi && disponibili <= m.frame.size(),
               cosa() + ": disponibili " + std::to_string(disponibili));
      for (std::uint64_t f = 0; f < presi; ++f) {
        VERIFICA(std::memcmp(dest + f * canali, m.frame.front().data(), canali * sizeof(float)) == 0,
                 cosa() + ": frame " + std::to_string(m.letti) + " diverso");
        m.frame.pop_front();
        ++m.letti;
      }
      std::free(dest);
    } else {
      ctx.planar = !ctx.planar;  // only between callbacks, as after a device change
      continue;
    }
    const std::uint64_t w = ring.writePos.load(), r = ring.readPos.load();
    VERIFICA(w >= r && w - r <= capacita, cosa() + ": writePos " + std::to_string(w) +
                                              " readPos " + std::to_string(r));
    VERIFICA(w == m.scritti && r == m.letti, cosa() + ": posizioni " + std::to_string(w) + "/" +
                                                 std::to_string(r) + ", attese " +
                                                 std::to_string(m.scritti) + "/" +
                                                 std::to_string(m.letti));
    VERIFICA(ring.overflowFrames.load() == m.persi,
             cosa() + ": persi " + std::to_string(ring.overflowFrames.load()) + ", attesi " +
                 std::to_string(m.persi));
    VERIFICA(ctx.callbackCount.load() == m.chiamate && ctx.frameCount.load() == m.consegnati,
             cosa() + ": contatori " + std::to_string(ctx.callbackCount.load()) + "/" +
                 std::to_string(ctx.frameCount.load()) + ", attesi " +
                 std::to_string(m.chiamate) + "/" + std::to_string(m.consegnati));
  }
  captorio::RingBufferFree(ring);
  return 0;
}
