// The typed reads against the in-memory simulated Mac, through a thin
// pass-through that can change the Mac between the size and the data call
// and can hand back a string reference beside an error status, the two
// situations a real Mac produces that a plain simulated call does not.
#include "piattaforma/proprieta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simmac/mac_in_memoria.h"

// Whether a given string reference has been released. On the simulated Mac a
// reference is a heap object freed by ReleaseString, so the test binary's own
// deallocation functions see it go.
namespace {
std::atomic<const void*> gOsservato{nullptr};
std::atomic<bool> gRilasciato{false};

void notaRilascio(void* p) {
  if (p != nullptr && p == gOsservato.load()) gRilasciato = true;
}
}  // namespace

// The replacements pair malloc with free; the compiler, which takes every
// operator new for the built-in one, would call the free below mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The nothrow form too, so that what it gives is freed by its own kind.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
  notaRilascio(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  notaRilascio(p);
  std::free(p);
}
#pragma GCC diagnostic pop

namespace piattaforma {
namespace {

constexpr AudioObjectID kAltoparlanti = 42;
constexpr AudioObjectID kCuffie = 43;
constexpr AudioObjectID kSenzaNome = 44;
constexpr AudioObjectID kAggregatoVuoto = 45;
constexpr PropertyAddress kDispositivi{sel::kDevices};
constexpr PropertyAddress kNome{sel::kName};
constexpr PropertyAddress kTrasporto{sel::kTransportType};
constexpr PropertyAddress kFrequenza{sel::kNominalSampleRate};
constexpr PropertyAddress kSottoDispositivi{sel::kActiveSubDeviceList};

simmac::SimDispositivo Uscita(AudioObjectID id, std::optional<std::string> nome,
                         std::optional<std::uint32_t> trasporto) {
  simmac::SimDispositivo d;
  d.id = id;
  d.uid = "uid-" + std::to_string(id);
  d.name = std::move(nome);
  d.transport = trasporto;
  d.canaliUscita = 2;
  return d;
}

simmac::StatoAudioMac Mac() {
  simmac::StatoAudioMac s;
  s.dispositivi = {
      Uscita(kAltoparlanti, "Altoparlanti MacBook", transport::kBuiltIn),
      Uscita(kCuffie, "Cuffie USB", transport::kUSB),
      Uscita(kSenzaNome, std::nullopt, std::nullopt),
      Uscita(kAggregatoVuoto, "Aggregato", transport::kAggregate),
  };
  s.dispositivi[0].nominalSampleRate = 44100;
  s.defaultOutput = kCuffie;
  return s;
}

// Passes every call to the in-memory Mac. `primaDeiDati` runs before each
// GetPropertyData; `statoDopo`, when set, replaces the status of the next
// GetPropertyData after the Mac has answered, whatever it wrote. A string
// reference the Mac writes is watched for its release.
class Intermediario final : public Audio {
 public:
  explicit Intermediario(simmac::MacInMemoria& mac) : mac_(mac) {}

  std::function<void()> primaDeiDati;
  std::optional<OSStatus> statoDopo;
  StringRef consegnata = nullptr;

  bool HasProperty(AudioObjectID o, const PropertyAddress& a) override {
    return mac_.HasProperty(o, a);
  }
  OSStatus GetPropertyDataSize(AudioObjectID o, const PropertyAddress& a, std::uint32_t qs,
                               const void* q, std::uint32_t* s) override {
    return mac_.GetPropertyDataSize(o, a, qs, q, s);
  }
  OSStatus GetPropertyData(AudioObjectID o, const PropertyAddress& a, std::uint32_t qs,
                           const void* q, std::uint32_t* s, void* d) override {
    if (primaDeiDati) primaDeiDati();
    const OSStatus stato = mac_.GetPropertyData(o, a, qs, q, s, d);
    if (stato == kNoError && *s == sizeof(StringRef) &&
        (a.selector == sel::kName || a.selector == sel::kDeviceUID)) {
      std::memcpy(&consegnata, d, sizeof consegnata);
      gRilasciato = false;
      gOsservato = consegnata;
    }
    if (statoDopo) {
      const OSStatus sostituto = *statoDopo;
      statoDopo.reset();
      return sostituto;
    }
    return stato;
  }
  OSStatus IsPropertySettable(AudioObjectID o, const PropertyAddress& a, bool* s) override {
    return mac_.IsPropertySettable(o, a, s);
  }
  OSStatus SetPropertyData(AudioObjectID o, const PropertyAddress& a, std::uint32_t qs,
                           const void* q, std::uint32_t s, const void* d) override {
    return mac_.SetPropertyData(o, a, qs, q, s, d);
  }
  OSStatus AddPropertyListener(AudioObjectID o, const PropertyAddress& a,
                               PropertyListener l) override {
    return mac_.AddPropertyListener(o, a, std::move(l));
  }
  OSStatus CreateProcessTap(const TapDescription& d, AudioObjectID* t) override {
    return mac_.CreateProcessTap(d, t);
  }
  OSStatus DestroyProcessTap(AudioObjectID t) override { return mac_.DestroyProcessTap(t); }
  OSStatus CreateAggregateDevice(const nlohmann::json& d, AudioObjectID* o) override {
    return mac_.CreateAggregateDevice(d, o);
  }
  OSStatus DestroyAggregateDevice(AudioObjectID d) override {
    return mac_.DestroyAggregateDevice(d);
  }
  OSStatus CreateIOProcID(AudioObjectID d, AudioDeviceIOProc p, void* c,
                          AudioDeviceIOProcID* i) override {
    return mac_.CreateIOProcID(d, p, c, i);
  }
  OSStatus DestroyIOProcID(AudioObjectID d, AudioDeviceIOProcID i) override {
    return mac_.DestroyIOProcID(d, i);
  }
  OSStatus DeviceStart(AudioObjectID d, AudioDeviceIOProcID i) override {
    return mac_.DeviceStart(d, i);
  }
  OSStatus DeviceStop(AudioObjectID d, AudioDeviceIOProcID i) override {
    return mac_.DeviceStop(d, i);
  }
  OSStatus QueueNewOutput(const AudioStreamBasicDescription& f, AudioQueueOutputCallback c,
                          void* u, AudioQueueRef* q) override {
    return mac_.QueueNewOutput(f, c, u, q);
  }
  OSStatus QueueAllocateBuffer(AudioQueueRef q, std::uint32_t b,
                               AudioQueueBuffer** o) override {
    return mac_.QueueAllocateBuffer(q, b, o);
  }
  OSStatus QueueEnqueueBuffer(AudioQueueRef q, AudioQueueBuffer* b) override {
    return mac_.QueueEnqueueBuffer(q, b);
  }
  OSStatus QueueStart(AudioQueueRef q) override { return mac_.QueueStart(q); }
  OSStatus QueueStop(AudioQueueRef q, bool i) override { return mac_.QueueStop(q, i); }
  OSStatus QueueDispose(AudioQueueRef q, bool i) override { return mac_.QueueDispose(q, i); }
  std::optional<SystemVersion> GetSystemVersion() override { return mac_.GetSystemVersion(); }
  std::string NewUUID() override { return mac_.NewUUID(); }

 private:
  simmac::MacInMemoria& mac_;
};

class Proprieta : public testing::Test {
 protected:
  void SetUp() override {
    gOsservato = nullptr;
    gRilasciato = false;
  }
  void TearDown() override { gOsservato = nullptr; }

  simmac::MacInMemoria mac{Mac()};
  Intermediario audio{mac};
};

// --- Strings ------------------------------------------------------------------

struct CasoStringa {
  const char* nome;
  AudioObjectID oggetto;
  std::optional<OSStatus> statoDopo;  // the status handed back beside the reference
  OSStatus stato;
  std::optional<std::string> valore;
  bool riferimento;  // the Mac handed out a reference, which must be released
};

void PrintTo(const CasoStringa& c, std::ostream* os) { *os << c.nome; }

const CasoStringa kStringhe[] = {
    {"letta", kAltoparlanti, std::nullopt, kNoError, "Altoparlanti MacBook", true},
    {"errore_accanto_al_riferimento", kCuffie, kErrIllegalOperation, kErrIllegalOperation,
     std::nullopt, true},
    {"illeggibile", kSenzaNome, std::nullopt, kErrIllegalOperation, std::nullopt, false},
    {"oggetto_inesistente", 99, std::nullopt, kErrBadObject, std::nullopt, false},
};

class Stringhe : public Proprieta, public testing::WithParamInterface<CasoStringa> {};

TEST_P(Stringhe, ValoreStatoERilascio) {
  const CasoStringa& c = GetParam();
  audio.statoDopo = c.statoDopo;
  const Letto<std::string> letto = LeggiStringa(audio, c.oggetto, kNome);
  EXPECT_EQ(letto.stato, c.stato);
  EXPECT_EQ(letto.valore, c.valore);
  EXPECT_EQ(audio.consegnata != nullptr, c.riferimento);
  EXPECT_EQ(gRilasciato.load(), c.riferimento) << "a reference handed out must be released";
}

INSTANTIATE_TEST_SUITE_P(Casi, Stringhe, testing::ValuesIn(kStringhe),
                         [](const auto& info) { return std::string(info.param.nome); });

// --- Fixed-size values --------------------------------------------------------

TEST_F(Proprieta, ValoriFissi) {
  const Letto<std::uint32_t> trasporto = LeggiU32(audio, kAltoparlanti, kTrasporto);
  EXPECT_EQ(trasporto.stato, kNoError);
  EXPECT_EQ(trasporto.valore, std::optional<std::uint32_t>(transport::kBuiltIn));

  const Letto<double> frequenza = LeggiF64(audio, kAltoparlanti, kFrequenza);
  EXPECT_EQ(frequenza.stato, kNoError);
  EXPECT_EQ(frequenza.valore, std::optional<double>(44100));

  const Letto<std::uint32_t> predefinito =
      LeggiU32(audio, kSystemObject, PropertyAddress{sel::kDefaultOutputDevice});
  EXPECT_EQ(predefinito.valore, std::optional<std::uint32_t>(kCuffie));
}

TEST_F(Proprieta, ValoreFissoDellaDimensioneSbagliata) {
  // An 8-byte value does not fit 4 bytes: the Mac refuses.
  const Letto<std::uint32_t> stretto = LeggiU32(audio, kAltoparlanti, kFrequenza);
  EXPECT_EQ(stretto.stato, kErrBadPropertySize);
  EXPECT_EQ(stretto.valore, std::nullopt);
  // A 4-byte value delivered into 8 bytes: the call succeeds, but half a
  // Float64 is no value.
  const Letto<double> largo = LeggiF64(audio, kAltoparlanti, kTrasporto);
  EXPECT_EQ(largo.stato, kNoError);
  EXPECT_EQ(largo.valore, std::nullopt);
}

TEST_F(Proprieta, ValoreFissoAssente) {
  const Letto<std::uint32_t> letto = LeggiU32(audio, kSenzaNome, kTrasporto);
  EXPECT_EQ(letto.stato, kErrUnknownProperty);
  EXPECT_EQ(letto.valore, std::nullopt);
}

// --- Id lists -----------------------------------------------------------------

TEST_F(Proprieta, ListaIntera) {
  const Letto<std::vector<AudioObjectID>> letto = LeggiIds(audio, kSystemObject, kDispositivi);
  EXPECT_EQ(letto.stato, kNoError);
  EXPECT_EQ(letto.valore,
            (std::vector<AudioObjectID>{kAltoparlanti, kCuffie, kSenzaNome, kAggregatoVuoto}));
}

TEST_F(Proprieta, ListaCheSiAccorciaFraDimensioneEDati) {
  audio.primaDeiDati = [this] { mac.Stato().dispositivi.pop_back(); };
  const Letto<std::vector<AudioObjectID>> letto = LeggiIds(audio, kSystemObject, kDispositivi);
  EXPECT_EQ(letto.stato, kNoError);
  EXPECT_EQ(letto.valore, (std::vector<AudioObjectID>{kAltoparlanti, kCuffie, kSenzaNome}));
}

TEST_F(Proprieta, ListaCheSiAllungaFraDimensioneEDati) {
  audio.primaDeiDati = [this] {
    mac.Stato().dispositivi.insert(mac.Stato().dispositivi.begin(),
                               Uscita(77, "Nuova", transport::kUSB));
  };
  // Only what fits the room of the announced size is read.
  const Letto<std::vector<AudioObjectID>> letto = LeggiIds(audio, kSystemObject, kDispositivi);
  EXPECT_EQ(letto.stato, kNoError);
  EXPECT_EQ(letto.valore, (std::vector<AudioObjectID>{77, kAltoparlanti, kCuffie, kSenzaNome}));
}

TEST_F(Proprieta, ListaVuotaEUnValore) {
  const Letto<std::vector<AudioObjectID>> letto =
      LeggiIds(audio, kAggregatoVuoto, kSottoDispositivi);
  EXPECT_EQ(letto.stato, kNoError);
  EXPECT_EQ(letto.valore, std::optional<std::vector<AudioObjectID>>(std::vector<AudioObjectID>{}));
  EXPECT_EQ(mac.Chiamate("GetPropertyData"), 0);  // nothing to fetch after a size of zero
}

TEST_F(Proprieta, ListaIlleggibile) {
  struct Caso {
    const char* operazione;
    OSStatus stato;
  };
  for (const Caso& c : {Caso{"GetPropertyDataSize", kErrBadObject},
                        Caso{"GetPropertyData", kErrIllegalOperation}}) {
    simmac::MacInMemoria guasto{Mac()};
    Intermediario tramite{guasto};
    guasto.Fallisci(c.operazione, c.stato);
    const Letto<std::vector<AudioObjectID>> letto = LeggiIds(tramite, kSystemObject, kDispositivi);
    EXPECT_EQ(letto.stato, c.stato) << c.operazione;
    EXPECT_EQ(letto.valore, std::nullopt) << c.operazione;
  }
}

}  // namespace
}  // namespace piattaforma
