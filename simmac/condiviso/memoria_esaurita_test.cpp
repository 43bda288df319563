// Every entry point of the simulated Mac, in memory and shared, when memory
// runs out in the middle of the call: a status (or the empty answer) comes
// back, nothing is thrown into the program, and the Mac works again once
// memory is back. Allocations fail only on the test's own thread, only while
// a call is under test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comune/prove/cartella_temporanea.h"
#include "simmac/ax_condiviso.h"
#include "simmac/ax_in_memoria.h"
#include "orologio_manuale.h"
#include "simmac/mac_condiviso.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_condiviso.h"

namespace {
// Per-thread, so only allocations on the thread that sets it fail. Allocations on other threads,
// such as IO or listener threads, go on working.
thread_local bool tMemoriaEsaurita = false;
}  // namespace

// The global replacement throws `bad_alloc` while the flag is set. A request of 0 bytes asks
// `malloc` for 1, so a successful `new` never returns null.
void* operator new(std::size_t n) {
  if (tMemoriaEsaurita) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow form too: left to the library (or a sanitizer's own), what it
// gives would come back through the delete below.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // This form has the same behaviour as above, but it reports failure with null instead of
  // throwing.
  if (tMemoriaEsaurita) return nullptr;
  return std::malloc(n ? n : 1);
}
namespace {
// Out of line: inlined, the compiler would see free() on what `new` gave and
// warn about a mismatch that the replacement above makes right.
[[gnu::noinline]] void libera(void* p) noexcept { std::free(p); }
}  // namespace
// Both delete forms hand memory back to `free`, matching the `malloc` in both `new` forms.
void operator delete(void* p) noexcept { libera(p); }
void operator delete(void* p, std::size_t) noexcept { libera(p); }

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

// The guard clears the flag in its destructor, so memory comes back even when the call under test
// throws.
struct SenzaMemoria {
  SenzaMemoria() { tMemoriaEsaurita = true; }
  ~SenzaMemoria() { tMemoriaEsaurita = false; }
};

// Tells whether anything escaped `chiamata`, which exhausts memory (with
// SenzaMemoria) only around the entry point under test, once its arguments
// are built.
bool Sfugge(const std::function<void()>& chiamata) {
  // `catch (...)` counts an exception of any type as escaped.
  try {
    chiamata();
  } catch (...) {
    return true;
  }
  return false;
}

// Each call below is made once with memory gone: only whether it throws is
// under test, so its status (whatever failure the Mac picks) is dropped.
struct ChiamataAudio {
  const char* nome;
  std::function<void(Audio&)> esegui;
};

const std::vector<ChiamataAudio>& ChiamateAudio() {
  // The list is built once, on first use and before any guard exists, so building it never runs
  // out of memory.
  static const std::vector<ChiamataAudio> tutte = [] {
    std::vector<ChiamataAudio> v;
    auto& d = v;
    const PropertyAddress dispositivi{sel::kDevices};
    const PropertyAddress nome{sel::kName};
    // Each lambda builds its arguments first and only then creates the guard, so only the entry
    // point itself meets the failure.
    d.push_back({"HasProperty", [=](Audio& a) { SenzaMemoria g; a.HasProperty(42, nome); }});
    d.push_back({"GetPropertyDataSize", [=](Audio& a) {
                   std::uint32_t n = 0;
                   SenzaMemoria g;
                   (void)a.GetPropertyDataSize(kSystemObject, dispositivi, 0, nullptr, &n);
                 }});
    d.push_back({"GetPropertyData", [=](Audio& a) {
                   StringRef s = nullptr;
                   std::uint32_t n = sizeof s;
                   // The string is released only on success. A failed call returned nothing to
                   // release.
                   SenzaMemoria g; if (a.GetPropertyData(42, nome, 0, nullptr, &n, &s) == kNoError) ReleaseString(s);
                 }});
    d.push_back({"IsPropertySettable", [=](Audio& a) {
                   bool b = false;
                   SenzaMemoria g; (void)a.IsPropertySettable(kSystemObject, {sel::kDefaultOutputDevice}, &b);
                 }});
    d.push_back({"SetPropertyData", [=](Audio& a) {
                   std::uint32_t id = 42;
                   SenzaMemoria g; (void)a.SetPropertyData(kSystemObject, {sel::kDefaultOutputDevice}, 0, nullptr, 4, &id);
                 }});
    d.push_back({"AddPropertyListener", [=](Audio& a) {
                   PropertyListener ascolto = [](std::uint32_t, const PropertyAddress*) {};
                   SenzaMemoria g; (void)a.AddPropertyListener(kSystemObject, {sel::kDefaultOutputDevice},
                                         std::move(ascolto));
                 }});
    d.push_back({"CreateProcessTap", [](Audio& a) {
                   TapDescription t;
                   // The name is longer than `std::string`'s short buffer, so copying it must
                   // allocate.
                   t.name = "una descrizione abbastanza lunga da non stare nel buffer corto";
                   t.excludedProcesses = {1, 2, 3};
                   AudioObjectID tap = 0;
                   SenzaMemoria g; (void)a.CreateProcessTap(t, &tap);
                 }});
    // Id 9999 names no object, so this call exercises the path where the lookup fails.
    d.push_back({"DestroyProcessTap", [](Audio& a) { SenzaMemoria g; (void)a.DestroyProcessTap(9999); }});
    d.push_back({"CreateAggregateDevice", [](Audio& a) {
                   AudioObjectID agg = 0;
                   const nlohmann::json descrizione = {{"uid", "aggregato-di-prova-con-un-uid-lungo"}};
                   SenzaMemoria g; (void)a.CreateAggregateDevice(descrizione, &agg);
                 }});
    d.push_back({"DestroyAggregateDevice", [](Audio& a) { SenzaMemoria g; (void)a.DestroyAggregateDevice(9999); }});
    d.push_back({"CreateIOProcID", [](Audio& a) {
                   AudioDeviceIOProcID id = 0;
                   SenzaMemoria g; (void)a.CreateIOProcID(42, [](AudioObjectID, const AudioTimeStamp*, const AudioBufferList*,
                                           const AudioTimeStamp*, AudioBufferList*,
                                           const AudioTimeStamp*, void*) { return kNoError; },
                                    nullptr, &id);
                 }});
    d.push_back({"DestroyIOProcID", [](Audio& a) { SenzaMemoria g; (void)a.DestroyIOProcID(42, 9999); }});
    d.push_back({"DeviceStart", [](Audio& a) { SenzaMemoria g; (void)a.DeviceStart(42, 9999); }});
    d.push_back({"DeviceStop", [](Audio& a) { SenzaMemoria g; (void)a.DeviceStop(42, 9999); }});
    d.push_back({"QueueNewOutput", [](Audio& a) {
                   AudioQueueRef q = 0;
                   // Linear PCM float at 48000 Hz, 2 channels of 32 bits: 8 bytes per frame and
                   // per packet, 1 frame per packet.
                   AudioStreamBasicDescription f{48000, kAudioFormatLinearPCM, kFormatFlagIsFloat, 8, 1, 8, 2, 32, 0};
                   SenzaMemoria g; (void)a.QueueNewOutput(f, [](void*, AudioQueueRef, AudioQueueBuffer*) {}, nullptr, &q);
                 }});
    d.push_back({"QueueAllocateBuffer", [](Audio& a) {
                   AudioQueueBuffer* b = nullptr;
                   SenzaMemoria g; (void)a.QueueAllocateBuffer(9999, 4096, &b);
                 }});
    d.push_back({"QueueEnqueueBuffer", [](Audio& a) { SenzaMemoria g; (void)a.QueueEnqueueBuffer(9999, nullptr); }});
    d.push_back({"QueueStart", [](Audio& a) { SenzaMemoria g; (void)a.QueueStart(9999); }});
    d.push_back({"QueueStop", [](Audio& a) { SenzaMemoria g; (void)a.QueueStop(9999, true); }});
    d.push_back({"QueueDispose", [](Audio& a) { SenzaMemoria g; (void)a.QueueDispose(9999, true); }});
    d.push_back({"GetSystemVersion", [](Audio& a) { SenzaMemoria g; a.GetSystemVersion(); }});
    d.push_back({"NewUUID", [](Audio& a) { SenzaMemoria g; a.NewUUID(); }});
    return v;
  }();
  return tutte;
}

// After the failure the Mac still answers and builds objects.
void FunzionaAncora(Audio& a) {
  AudioObjectID tap = 0;
  ASSERT_EQ(a.CreateProcessTap({}, &tap), kNoError);
  EXPECT_EQ(a.DestroyProcessTap(tap), kNoError);
  StringRef s = nullptr;
  std::uint32_t n = sizeof s;
  ASSERT_EQ(a.GetPropertyData(42, {sel::kName}, 0, nullptr, &n, &s), kNoError);
  EXPECT_FALSE(StringValue(s).empty());
  ReleaseString(s);
}

TEST(MemoriaEsaurita, NoAudioCallOfTheInMemoryMacThrows) {
  for (const auto& c : ChiamateAudio()) {
    // A fresh Mac for each call, so one failure cannot affect the next call's result.
    MacInMemoria mac(*Scenario("completo"));
    EXPECT_FALSE(Sfugge([&] { c.esegui(mac); })) << c.nome;
    FunzionaAncora(mac);
    // `OggettiVivi` at 0 shows that the failed call and the follow-up check left no live object
    // behind.
    EXPECT_EQ(mac.OggettiVivi(), 0) << c.nome;
  }
}

class MacCondivisoSenzaMemoria : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporanea_.Valida());
    ASSERT_FALSE(StatoCondiviso::Crea(cartella_, {{"audio", *Scenario("completo")}}));
  }
  comune::prove::CartellaTemporanea temporanea_{"mac-senza-memoria"};
  std::string cartella_ = temporanea_.Testo();
};

TEST_F(MacCondivisoSenzaMemoria, NoAudioCallOfTheSharedMacThrows) {
  for (const auto& c : ChiamateAudio()) {
    // A fresh instance over the same folder for each call, so a failure must also leave the shared
    // state usable.
    auto mac = NuovoMacCondiviso(cartella_);
    EXPECT_FALSE(Sfugge([&] { c.esegui(*mac); })) << c.nome;
    FunzionaAncora(*mac);
  }
  // Even setting the Mac up may run out of memory: its calls fail instead.
  std::unique_ptr<Audio> mac;
  // Construction itself runs under the guard. Only whether it throws is checked.
  EXPECT_FALSE(Sfugge([&] {
    SenzaMemoria g;
    mac = NuovoMacCondiviso(cartella_);
  }));
}

struct ChiamataAx {
  const char* nome;
  std::function<void(Ax&, const AxElemento&)> esegui;
};

TEST_F(MacCondivisoSenzaMemoria, NoAccessibilityCallThrowsInMemoryOrShared) {
  const std::vector<ChiamataAx> chiamate = {
      {"ApplicazioniConBundle", [](Ax& ax, const AxElemento&) {
         const std::string bundle = "us.zoom.xos.un.nome.lungo";
         SenzaMemoria g; ax.ApplicazioniConBundle(bundle);
       }},
      {"IsProcessTrusted", [](Ax& ax, const AxElemento&) { SenzaMemoria g; ax.IsProcessTrusted(); }},
      {"CreateSystemWide", [](Ax& ax, const AxElemento&) { SenzaMemoria g; ax.CreateSystemWide(); }},
      {"CreateApplication", [](Ax& ax, const AxElemento&) { SenzaMemoria g; ax.CreateApplication(77); }},
      {"SetMessagingTimeout", [](Ax& ax, const AxElemento& e) { SenzaMemoria g; (void)ax.SetMessagingTimeout(e, 0.5f); }},
      {"CopyAttributeValue", [](Ax& ax, const AxElemento& e) {
         AxValore v;
         const std::string attributo = "AXChildrenConUnNomeLungo";
         SenzaMemoria g; (void)ax.CopyAttributeValue(e, attributo, &v);
       }},
      {"CopyAttributeValues", [](Ax& ax, const AxElemento& e) {
         std::vector<AxValore> v;
         const std::string attributo = "AXChildrenConUnNomeLungo";
         SenzaMemoria g; (void)ax.CopyAttributeValues(e, attributo, 0, 10, &v);
       }},
      {"CopyMultipleAttributeValues", [](Ax& ax, const AxElemento& e) {
         std::vector<AxValore> v;
         const std::vector<std::string> attributi = {"AXRoleConUnNomeLungo", "AXTitleConUnNomeLungo"};
         SenzaMemoria g; (void)ax.CopyMultipleAttributeValues(e, attributi, &v);
       }},
      {"Uguali", [](Ax& ax, const AxElemento& e) { SenzaMemoria g; ax.Uguali(e, e); }},
      {"Hash", [](Ax& ax, const AxElemento& e) { SenzaMemoria g; ax.Hash(e); }},
  };
  AxInMemoria inMemoria;
  // One application element is registered under a bundle id with pid 77 and marked trusted, so the
  // calls reach their working paths rather than early refusals.
  AxElemento app = inMemoria.Nuovo("AXApplication", "zoom.us");
  inMemoria.Avvia("us.zoom.xos", 77, app);
  inMemoria.ImpostaAffidabile(true);
  // The shared accessibility instance reads the same folder and uses the system clock.
  auto condiviso = AxCondiviso(cartella_, OrologioDiSistema());
  for (const auto& c : chiamate) {
    EXPECT_FALSE(Sfugge([&] { c.esegui(inMemoria, app); })) << "in memoria: " << c.nome;
    // The system-wide element is created outside the guard on each pass, so only the call under
    // test meets the failure.
    AxElemento sistema = condiviso->CreateSystemWide();
    EXPECT_FALSE(Sfugge([&] { c.esegui(*condiviso, sistema); })) << "condiviso: " << c.nome;
  }
  // After every failed call, the in-memory registry still maps the bundle to pid 77.
  EXPECT_EQ(inMemoria.ApplicazioniConBundle("us.zoom.xos"), std::vector<AxPid>{77});
}

}  // namespace
}  // namespace simmac
