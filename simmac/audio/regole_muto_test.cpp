#include "simmac/regole_muto.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "prove/indirizzo.h"
#include "simmac/mac_in_memoria.h"
#include "simmac/stato_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using prove::A;

constexpr std::int64_t kS = 1'000'000'000;
constexpr AudioObjectID kIntegrato = 41;
constexpr AudioObjectID kUsb = 44;  // mutes on channels 1 and 2

bool Muto(StatoAudioMac& s, AudioObjectID id, std::uint32_t elemento = 0) {
  return s.TrovaDispositivo(id)->mutiIngresso.at(elemento).muto;
}
void ImpostaMuto(StatoAudioMac& s, AudioObjectID id, bool muto, std::uint32_t elemento = 0) {
  s.TrovaDispositivo(id)->mutiIngresso.at(elemento).muto = muto;
}
void InUso(StatoAudioMac& s, AudioObjectID id, bool inUso) {
  s.TrovaDispositivo(id)->runningSomewhere = inUso;
}

// One step of a script: at `t` (seconds), first a change made by a client,
// then the rules, then what the mute reads.
struct Passo {
  double t;
  std::function<void(StatoAudioMac&)> cliente;
  bool muto;
};

void Esegui(StatoAudioMac& s, AudioObjectID id, const std::vector<Passo>& passi) {
  for (const auto& p : passi) {
    SCOPED_TRACE("at " + std::to_string(p.t) + " s");
    const auto t = static_cast<std::int64_t>(p.t * kS);
    // A write applies the rules up to its moment before and after it, as
    // every writer of the shared Mac does.
    ApplicaRegoleMuto(s, t);
    if (p.cliente) p.cliente(s);
    ApplicaRegoleMuto(s, t);
    EXPECT_EQ(Muto(s, id), p.muto);
    ApplicaRegoleMuto(s, t);  // again at the same moment: nothing more
    EXPECT_EQ(Muto(s, id), p.muto);
  }
}

TEST(RegoleMuto, TheBuiltInMuteIsClearedASecondIntoAUseAndSetAgainFourSecondsAfterRelease) {
  StatoAudioMac s = *Scenario("completo");
  s.regoleMuto.azzeraMutoIntegrato = true;
  ImpostaMuto(s, kUsb, true, 1);
  const auto muta = [](StatoAudioMac& st) { ImpostaMuto(st, kIntegrato, true); };
  Esegui(s, kIntegrato,
         {{0, muta, true},
          {10, [](StatoAudioMac& st) { InUso(st, kIntegrato, true); }, true},
          {10.9, nullptr, true},
          {11, nullptr, false},
          // Muted again during the use: the system clears once per use.
          {12, muta, true},
          {30, nullptr, true},
          {31, [](StatoAudioMac& st) { InUso(st, kIntegrato, false); }, true},
          {40, [](StatoAudioMac& st) { ImpostaMuto(st, kIntegrato, false); }, false},
          // Nothing owed: the clear of this use found the mute already off.
          {41, [](StatoAudioMac& st) { InUso(st, kIntegrato, true); }, false},
          {42, muta, true},
          {43, [](StatoAudioMac& st) { InUso(st, kIntegrato, false); }, true},
          // A new use clears again, and the release owes the mute back.
          {50, [](StatoAudioMac& st) { InUso(st, kIntegrato, true); }, true},
          {51, nullptr, false},
          {52, [](StatoAudioMac& st) { InUso(st, kIntegrato, false); }, false},
          {55.9, nullptr, false},
          {56, nullptr, true},
          {70, nullptr, true}});
  // Other microphones are left alone.
  InUso(s, kUsb, true);
  ApplicaRegoleMuto(s, 80 * kS);
  ApplicaRegoleMuto(s, 90 * kS);
  EXPECT_TRUE(Muto(s, kUsb, 1));
}

TEST(RegoleMuto, AReleaseBeforeTheClearOwesNothingAndTheSwitchOffForgets) {
  StatoAudioMac s = *Scenario("portatile");
  s.regoleMuto.azzeraMutoIntegrato = true;
  Esegui(s, kIntegrato,
         {{0, [](StatoAudioMac& st) { ImpostaMuto(st, kIntegrato, true); }, true},
          {1, [](StatoAudioMac& st) { InUso(st, kIntegrato, true); }, true},
          {1.5, [](StatoAudioMac& st) { InUso(st, kIntegrato, false); }, true},
          {3, nullptr, true},
          {10, [](StatoAudioMac& st) { InUso(st, kIntegrato, true); }, true},
          {11, nullptr, false},
          {12, [](StatoAudioMac& st) { InUso(st, kIntegrato, false); }, false},
          // Switched off before the re-set is due: the mute stays off.
          {13, [](StatoAudioMac& st) { st.regoleMuto.azzeraMutoIntegrato = false; }, false},
          {20, nullptr, false}});
  EXPECT_TRUE(s.regoleMuto.integrati.empty());
  EXPECT_FALSE(RegoleMutoAttive(s));
}

TEST(RegoleMuto, AnOutsideWriterUnmutesOnItsScheduleAndAMuteWrittenAfterStays) {
  StatoAudioMac s = *Scenario("completo");
  ImpostaMuto(s, kUsb, true, 1);
  ImpostaMuto(s, kUsb, true, 2);
  s.TrovaDispositivo(kUsb)->mutiIngresso.at(2).impostabile = false;  // a fixed element stays
  ImpostaSmutaOgni(s, kUsb, 2 * kS, 100 * kS);
  EXPECT_TRUE(RegoleMutoAttive(s));
  const auto muta = [](StatoAudioMac& st) { ImpostaMuto(st, kUsb, true, 1); };
  struct Caso {
    double t;
    bool rimuta;  // a client mutes channel 1 again at that moment
    bool muto1;
  } casi[] = {{100, false, true}, {101.99, false, true}, {102, false, false},
              {102.5, true, true}, {103.99, false, true}, {104, false, false},
              // Several writes due at once act as one.
              {105, true, true},   {111, false, false},  {111.5, true, true},
              {111.9, false, true}};
  for (const auto& c : casi) {
    SCOPED_TRACE("at " + std::to_string(c.t) + " s");
    const auto t = static_cast<std::int64_t>(c.t * kS);
    ApplicaRegoleMuto(s, t);
    if (c.rimuta) muta(s);
    ApplicaRegoleMuto(s, t);
    EXPECT_EQ(Muto(s, kUsb, 1), c.muto1);
    EXPECT_TRUE(Muto(s, kUsb, 2));
  }
  // A driver that ignores mute commands ignores the outside writer too.
  s.TrovaDispositivo(kUsb)->ignoraMuto = true;
  ApplicaRegoleMuto(s, 130 * kS);
  EXPECT_TRUE(Muto(s, kUsb, 1));
  s.TrovaDispositivo(kUsb)->ignoraMuto = false;
  TogliSmutaOgni(s, kUsb);
  ApplicaRegoleMuto(s, 200 * kS);
  EXPECT_TRUE(Muto(s, kUsb, 1));
  EXPECT_FALSE(RegoleMutoAttive(s));
}

TEST(RegoleMuto, TheRulesTravelInTheStateAndAreLeftOutWhileOff) {
  StatoAudioMac s = *Scenario("completo");
  EXPECT_FALSE(nlohmann::json(s).contains("regoleMuto"));

  s.regoleMuto.azzeraMutoIntegrato = true;
  InUso(s, kIntegrato, true);
  ApplicaRegoleMuto(s, 7 * kS);
  ImpostaSmutaOgni(s, kUsb, 3 * kS, 5 * kS);
  ApplicaRegoleMuto(s, 12 * kS);
  nlohmann::json j = s;
  ASSERT_TRUE(j.contains("regoleMuto"));
  std::string errore;
  auto letto = StatoDaJson(j, &errore);
  ASSERT_TRUE(letto) << errore;
  EXPECT_EQ(letto->regoleMuto, s.regoleMuto);
  EXPECT_EQ(letto->regoleMuto.smutaOgni.at(0).scritture, 2u);
  EXPECT_TRUE(letto->regoleMuto.integrati.at(kIntegrato).azzeramentoFatto);

  for (const char* guasto : {R"({"azzeraMutoIntegrato":"sì","integrati":[],"smutaOgni":[]})",
                             R"({"azzeraMutoIntegrato":true,"integrati":3,"smutaOgni":[]})",
                             R"({"azzeraMutoIntegrato":true,"integrati":[],"smutaOgni":[{"dispositivo":44,"periodoNs":0,"inizioNs":0,"scritture":0}]})",
                             R"([])"}) {
    SCOPED_TRACE(guasto);
    j["regoleMuto"] = nlohmann::json::parse(guasto);
    EXPECT_FALSE(StatoDaJson(j));
  }
}

TEST(RegoleMuto, TheInMemoryMacAppliesThemAsItsTimePassesAndTellsItsListeners) {
  MacInMemoria mac(*Scenario("portatile"));
  mac.Stato().regoleMuto.azzeraMutoIntegrato = true;
  ImpostaMuto(mac.Stato(), kIntegrato, true);
  int avvisi = 0;
  ASSERT_EQ(mac.AddPropertyListener(kIntegrato, A(sel::kMute, kScopeInput, 0),
                                    [&](std::uint32_t, const PropertyAddress*) { ++avvisi; }),
            kNoError);
  auto leggi = [&] {
    std::uint32_t v = 9, size = 4;
    EXPECT_EQ(mac.GetPropertyData(kIntegrato, A(sel::kMute, kScopeInput, 0), 0, nullptr, &size, &v),
              kNoError);
    return v;
  };
  InUso(mac.Stato(), kIntegrato, true);
  mac.AvanzaTempo(kS / 2);
  EXPECT_EQ(leggi(), 1u);
  EXPECT_EQ(avvisi, 0);
  mac.AvanzaTempo(kS / 2);
  EXPECT_EQ(leggi(), 0u);
  EXPECT_EQ(avvisi, 1);
  InUso(mac.Stato(), kIntegrato, false);
  mac.AvanzaTempo(4 * kS);
  EXPECT_EQ(leggi(), 1u);
  EXPECT_EQ(avvisi, 2);
}

}  // namespace
}  // namespace simmac
