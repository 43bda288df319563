// What others do to input mutes, on the shared Mac: every reader sees it at
// the same moment with nobody writing it, a write keeps what came before it,
// and listeners hear it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "comune/prove/cartella_temporanea.h"
#include "prove/indirizzo.h"
#include "simmac/mac_condiviso.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_condiviso.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using prove::A;

constexpr std::int64_t kS = 1'000'000'000;
constexpr AudioObjectID kIntegrato = 41;

// A clock the test sets; nothing in these tests waits on it.
class OrologioImpostato final : public OrologioCicli {
 public:
  std::int64_t AdessoNs() override { return adesso_.load(); }
  void AttendiFino(std::int64_t, std::unique_lock<std::mutex>&, std::condition_variable&,
                   const std::function<bool()>&) override {}
  void Imposta(double secondi) { adesso_ = static_cast<std::int64_t>(secondi * kS); }

 private:
  std::atomic<std::int64_t> adesso_{0};
};

class RegoleMutoCondivise : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cartella_.Valida());
    StatoAudioMac s = *Scenario("portatile");
    s.dispositivi[0].mutiIngresso.at(0).muto = true;
    ImpostaSmutaOgni(s, kIntegrato, 2 * kS, 100 * kS);
    ASSERT_FALSE(StatoCondiviso::Crea(cartella_.Testo(), {{"audio", s}}));
  }
  // One program on the shared Mac (each instance re-reads the folder on its own).
  std::unique_ptr<Audio> Mac() {
    OpzioniMacCondiviso o;
    o.orologio = orologio_;
    return NuovoMacCondiviso(cartella_.Testo(), o);
  }
  static std::uint32_t Muto(Audio& mac) {
    std::uint32_t v = 9, size = 4;
    EXPECT_EQ(mac.GetPropertyData(kIntegrato, A(sel::kMute, kScopeInput, 0), 0, nullptr, &size, &v),
              kNoError);
    return v;
  }
  StatoAudioMac Letto() {
    StatoCondiviso stato(cartella_.Testo());
    return StatoDaJson(stato.Leggi()["audio"]).value_or(StatoAudioMac{});
  }

  comune::prove::CartellaTemporanea cartella_{"regole-muto"};
  std::shared_ptr<OrologioImpostato> orologio_ = std::make_shared<OrologioImpostato>();
};

TEST_F(RegoleMutoCondivise, EveryReaderSeesTheOutsideUnmuteWhenDueAndAMuteWrittenAfterItStays) {
  auto a = Mac();
  auto b = Mac();
  ASSERT_TRUE(a && b);
  struct Passo {
    double t;
    bool rimuta;  // b mutes again, as a mute guard would
    std::uint32_t muto;
  } passi[] = {{100, false, 1}, {101.9, false, 1}, {102, false, 0}, {102.5, true, 1},
               {103.9, false, 1}, {104, false, 0}, {104.1, true, 1}};
  for (const auto& p : passi) {
    SCOPED_TRACE("at " + std::to_string(p.t) + " s");
    orologio_->Imposta(p.t);
    if (p.rimuta) {
      const std::uint32_t uno = 1;
      ASSERT_EQ(b->SetPropertyData(kIntegrato, A(sel::kMute, kScopeInput, 0), 0, nullptr, 4, &uno),
                kNoError);
    }
    EXPECT_EQ(Muto(*a), p.muto);
    EXPECT_EQ(Muto(*b), p.muto);
  }
  // The writes stored the outside unmutes that came before them.
  const StatoAudioMac s = Letto();
  ASSERT_EQ(s.regoleMuto.smutaOgni.size(), 1u);
  EXPECT_EQ(s.regoleMuto.smutaOgni[0].scritture, 2u);
  EXPECT_TRUE(s.dispositivi[0].mutiIngresso.at(0).muto);
}

TEST_F(RegoleMutoCondivise, ListenersHearTheOutsideUnmute) {
  auto mac = Mac();
  ASSERT_TRUE(mac);
  std::mutex m;
  std::condition_variable cv;
  int avvisi = 0;
  ASSERT_EQ(mac->AddPropertyListener(kIntegrato, A(sel::kMute, kScopeInput, 0),
                                     [&](std::uint32_t, const PropertyAddress*) {
                                       std::lock_guard<std::mutex> lock(m);
                                       ++avvisi;
                                       cv.notify_all();
                                     }),
            kNoError);
  orologio_->Imposta(102);
  std::unique_lock<std::mutex> lock(m);
  // The watcher polls every 20 ms; the bound only keeps a broken build from hanging.
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return avvisi > 0; }));
  lock.unlock();
  EXPECT_EQ(Muto(*mac), 0u);
}

}  // namespace
}  // namespace simmac
