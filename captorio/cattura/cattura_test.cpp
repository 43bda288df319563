/*
 * Drives Cattura against a recorded platform, with one platform call made to fail per case. The
 * main test checks the order of lifecycle calls, that the ring goes before the tap, and that no
 * platform object stays alive. Two more tests stop the aggregate early and close twice, and
 * abandon the ring so that it outlives the capture.
 */
#include "cattura/cattura.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prove/audio_registrato.h"

namespace captorio {
namespace {

using prove::MacRegistrato;

TEST(Cattura, ReleasesInReverseOrderOnEveryPath) {
  struct Caso {
    const char* nome;
    std::function<void(prove::MacDiProva&)> guasto;
    double secondiRing;
    EsitoCattura esitoApertura;
    // Absent when ApriTapERing failed, since AvviaAggregate is then never called.
    std::optional<EsitoCattura> esitoAvvio;  // absent: not reached
    std::vector<std::string> chiamate;
  } casi[] = {
      {"tap refused: nothing to release", [](auto& m) { m.mac.Fallisci("CreateProcessTap", -50); },
       4, EsitoCattura::kTapNonDisponibile, std::nullopt, {"CreateProcessTap"}},
      {"format refused: the tap goes",
       [](auto& m) { m.ImpostaFormato(48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16); },
       4, EsitoCattura::kFormatoNonAccettato, std::nullopt,
       {"CreateProcessTap", "DestroyProcessTap"}},
      // A ring of no length cannot be allocated.
      {"ring refused: the tap goes", [](auto&) {}, 0, EsitoCattura::kRisorseMancanti,
       std::nullopt,
       {"CreateProcessTap", "DestroyProcessTap"}},
      {"aggregate refused: ring, then tap", [](auto& m) { m.mac.Fallisci("CreateAggregateDevice", -50); },
       4, EsitoCattura::kFatto, EsitoCattura::kRisorseMancanti,
       {"CreateProcessTap", "CreateAggregateDevice", "DestroyProcessTap"}},
      {"IO proc refused", [](auto& m) { m.mac.Fallisci("CreateIOProcID", -50); }, 4,
       EsitoCattura::kFatto, EsitoCattura::kRisorseMancanti,
       {"CreateProcessTap", "CreateAggregateDevice", "CreateIOProcID", "DestroyAggregateDevice",
        "DestroyProcessTap"}},
      {"start refused", [](auto& m) { m.mac.Fallisci("DeviceStart", -50); }, 4, EsitoCattura::kFatto,
       EsitoCattura::kRisorseMancanti,
       {"CreateProcessTap", "CreateAggregateDevice", "CreateIOProcID", "DeviceStart",
        "DestroyIOProcID", "DestroyAggregateDevice", "DestroyProcessTap"}},
      {"all built: aggregate, ring, tap", [](auto&) {}, 4, EsitoCattura::kFatto,
       EsitoCattura::kFatto,
       {"CreateProcessTap", "CreateAggregateDevice", "CreateIOProcID", "DeviceStart",
        "DeviceStop", "DestroyIOProcID", "DestroyAggregateDevice", "DestroyProcessTap"}},
  };
  // Each case gets a fresh recorded platform, and its fault is set before Cattura touches it.
  for (const Caso& c : casi) {
    MacRegistrato r;
    c.guasto(r.m);
    {
      // In its own scope, so the destructor's Chiudi runs before the checks and its releases
      // appear in the recorded calls.
      Cattura cattura(r.ambiente);
      ASSERT_EQ(cattura.ApriTapERing(c.secondiRing), c.esitoApertura) << c.nome;
      if (c.esitoApertura == EsitoCattura::kFatto) {
        EXPECT_EQ(std::optional(cattura.AvviaAggregate()), c.esitoAvvio) << c.nome;
      }
    }
    // In the "format refused" case, DestroyProcessTap appears because ApriTapERing marks the tap
    // as held before its format is checked. In the "aggregate refused" case, no aggregate call is
    // undone, because none was created.
    EXPECT_EQ(r.CicloDiVita(), c.chiamate) << c.nome;
    // A refused tap is never destroyed, so there is no ring state at its destruction to look at.
    if (c.esitoApertura != EsitoCattura::kTapNonDisponibile) {
      EXPECT_EQ(r.ringAllaDistruzioneDelTap, false) << "the ring goes before the tap: " << c.nome;
    }
    // Every path leaves the ring without samples: either it was never allocated, or Chiudi freed
    // it.
    EXPECT_EQ(r.m.stato.gRing.samples, nullptr) << c.nome;
    EXPECT_EQ(r.m.mac.OggettiVivi(), 0) << c.nome;
  }
}

TEST(Cattura, StoppingTheAggregateEarlyKeepsRingAndTapUntilClosed) {
  MacRegistrato r;
  Cattura cattura(r.ambiente);
  ASSERT_EQ(cattura.ApriTapERing(kSecondiRing), EsitoCattura::kFatto);
  ASSERT_EQ(cattura.AvviaAggregate(), EsitoCattura::kFatto);
  cattura.FermaAggregate();
  EXPECT_FALSE(r.m.stato.gAvviato);
  // The aggregate is gone after FermaAggregate; the tap remains until Chiudi.
  EXPECT_EQ(r.m.mac.OggettiVivi(), 1) << "only the tap";
  EXPECT_NE(r.m.stato.gRing.samples, nullptr);
  cattura.Chiudi();
  EXPECT_EQ(r.m.stato.gRing.samples, nullptr);
  EXPECT_EQ(r.m.mac.OggettiVivi(), 0);
  const std::size_t chiamate = r.audio.Chiamate().size();
  // Chiudi cleared every flag the first time, so repeating it makes no platform call.
  cattura.Chiudi();  // nothing left: no call
  EXPECT_EQ(r.audio.Chiamate().size(), chiamate);
  EXPECT_EQ(r.CicloDiVita().back(), "DestroyProcessTap");
}

TEST(Cattura, AnAbandonedRingOutlivesTheCapture) {
  MacRegistrato r;
  {
    Cattura cattura(r.ambiente);
    ASSERT_EQ(cattura.ApriTapERing(kSecondiRing), EsitoCattura::kFatto);
    ASSERT_EQ(cattura.AvviaAggregate(), EsitoCattura::kFatto);
    cattura.FermaAggregate();
    // Chiudi in the destructor then skips RingBufferFree but still destroys the tap.
    cattura.AbbandonaRing();
  }
  EXPECT_NE(r.m.stato.gRing.samples, nullptr) << "a consumer left behind may still read it";
  // The ring is still allocated when the tap is destroyed, unlike on the normal path.
  EXPECT_EQ(r.ringAllaDistruzioneDelTap, true);
  EXPECT_EQ(r.m.mac.OggettiVivi(), 0);
}

}  // namespace
}  // namespace captorio
