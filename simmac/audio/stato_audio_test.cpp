/*
 * Tests the audio state's JSON form and the counting signal. A fully populated scenario must
 * survive state to JSON to state unchanged, and switches that are off must be left out. A table of
 * malformed documents must each be refused with a reason. Further cases check defaults for absent
 * members, how the next object id is raised, four-character code text in both directions, and that
 * counting samples decode back to their frame and channel.
 */
#include "simmac/stato_audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "simmac/mac_in_memoria.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary
namespace {

using nlohmann::json;

// Touches every optional member, list and switch, then compares the JSON of the reread state with
// j, so any member lost or altered in either direction shows up.
TEST(StatoAudioJson, RoundTripKeepsEverything) {
  StatoAudioMac s = *Scenario("completo");
  s.versione = SystemVersion{14, 2, 1};
  s.processi.push_back({70, 4242, "us.zoom.xos", true, {44}});
  s.processi.push_back({71, 4243, "", std::nullopt, {}});
  s.dispositivi[0].name.reset();
  s.dispositivi[1].transport.reset();
  s.dispositivi[1].ignoraMuto = true;
  s.tapFormat.mFormatFlags |= kFormatFlagIsNonInterleaved;
  s.riproduzione = {SimRiproduzione::Tipo::kWav, 440, 0.5, "/tmp/a.wav"};
  s.taps.push_back({1000, {"t", "UUID-1", 0, true, true, {70}}, 321});
  s.aggregati.push_back({1001, {{"uid", "agg"}, {"private", true}}, 321, s.tapFormat, {{44, 2}}});
  s.dispositivi[3].utentiIngresso = {321, 322};
  s.orologioAggregato = true;
  s.tapSegueDispositivo = true;
  s.permessoAudio = false;
  s.zeri = SimZeri{5, 9'000'000'000};
  s.flussiSottoDispositivi = true;
  s.guasti.push_back({"SetPropertyData", 41, sel::kMute, kErrIllegalOperation, 2});
  s.guasti.push_back({"DeviceStart", std::nullopt, std::nullopt, -50, -1});
  s.prossimoIdOggetto = 1002;

  json j = s;
  std::string errore;
  auto riletto = StatoDaJson(j, &errore);
  ASSERT_TRUE(riletto) << errore;
  EXPECT_EQ(json(*riletto), j);
  EXPECT_EQ(j["devices"][0]["transport"], "bltn");
  EXPECT_EQ(j["faults"][0]["selector"], "mute");
  EXPECT_EQ(j["faults"][0]["status"], "nope");
  // -50's leading byte is not printable, so the status stays numeric.
  EXPECT_EQ(j["faults"][1]["status"], -50);  // not printable: a number
  EXPECT_FALSE(riletto->dispositivi[0].name);
  EXPECT_EQ(riletto->processi[1].isRunningInput, std::nullopt);
  EXPECT_EQ(riletto->dispositivi[3].mutiIngresso.size(), 2u);
  EXPECT_EQ(riletto->dispositivi[3].utentiIngresso, (std::vector<std::int32_t>{321, 322}));
  EXPECT_EQ(riletto->aggregati[0].flussiIngressoSotto.at(0).canali, 2u);
  EXPECT_TRUE(riletto->orologioAggregato && riletto->tapSegueDispositivo &&
              riletto->flussiSottoDispositivi);
  EXPECT_FALSE(riletto->permessoAudio);
  ASSERT_TRUE(riletto->zeri);
  EXPECT_EQ(riletto->zeri->finoNs, 9'000'000'000);
}

// The scenario switches on none of the behaviours. permessoAudio defaults to true and is written
// only when false.
TEST(StatoAudioJson, RealMacBehavioursAreWrittenOnlyWhenSwitchedOn) {
  json j = *Scenario("completo");
  for (const char* chiave : {"aggregateClock", "tapFollowsDevice", "systemAudioPermission", "zeros",
                          "subDeviceStreams"}) {
    EXPECT_FALSE(j.contains(chiave)) << chiave;
  }
  EXPECT_FALSE(j["devices"][0].contains("inputUsers"));
  auto s = StatoDaJson(j);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->orologioAggregato || s->tapSegueDispositivo || s->flussiSottoDispositivi || s->zeri);
  EXPECT_TRUE(s->permessoAudio);
}

// Only one device is given; everything else must come from defaults, such as a 512-frame buffer,
// two tap channels and major version 14.
TEST(StatoAudioJson, MissingMembersTakeDefaults) {
  auto s = StatoDaJson(json::parse(R"({"devices":[{"id":5,"uid":"x","transport":"usb "}]})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->dispositivi[0].transport, transport::kUSB);
  EXPECT_EQ(s->dispositivi[0].bufferFrameSize, 512u);
  EXPECT_EQ(s->tapFormat.mChannelsPerFrame, 2u);
  ASSERT_TRUE(s->versione);
  EXPECT_EQ(s->versione->major, 14);
  // Integers written in code are signed in nlohmann; non-negative ones fit.
  auto codificato = StatoDaJson(json{{"devices", {{{"id", 41}, {"inputChannels", 2}}}}});
  ASSERT_TRUE(codificato);
  EXPECT_EQ(codificato->dispositivi[0].canaliIngresso, 2u);
}

// Every case must fail and must also leave a non-empty reason in errore.
TEST(StatoAudioJson, MalformedInputIsRefusedWithAReason) {
  const char* casi[] = {
      R"([])",                                                      // not an object
      R"({"devices":{}})",                                          // list expected
      R"({"devices":[{"uid":"x"}]})",                               // device without id
      R"({"devices":[{"id":"5"}]})",                                // id of the wrong type
      R"({"devices":[{"id":5,"transport":"usb"}]})",                // code of three letters
      R"({"devices":[{"id":5},{"id":5}]})",                         // same id twice
      R"({"devices":[{"id":1}]})",                                  // the system object's id
      R"({"devices":[{"id":5,"nominalSampleRate":0}]})",            // no rate
      R"({"devices":[{"id":5,"inputMutes":[{"element":0},{"element":0}]}]})",
      R"({"devices":[{"id":5,"inputChannels":-2}]})",               // negative count
      R"({"playing":{"kind":"rumore"}})",                           // unknown kind
      R"({"version":[14]})",                                        // version too short
      R"({"faults":[{"status":"nope"}]})",                          // fault without operation
      R"({"taps":[{"id":7,"description":[]}]})",                    // description not an object
      R"({"zeros":{"fromNs":5}})",                                  // a stretch without its end
      R"({"aggregateClock":"sì"})",                                 // a switch that is not a boolean
      R"({"devices":[{"id":5,"inputUsers":[1.5]}]})",               // a pid that is not one
      R"({"aggregates":[{"id":7,"subInputStreams":[{"device":44}]}]})",  // a stream without channels
  };
  for (const char* testo : casi) {
    std::string errore;
    EXPECT_FALSE(StatoDaJson(json::parse(testo), &errore)) << testo;
    EXPECT_FALSE(errore.empty()) << testo;
  }
}

// The stated nextObjectId lies below a used id, so it is raised to one past that id.
TEST(StatoAudioJson, NextObjectIdStaysAboveUsedIds) {
  auto s = StatoDaJson(json::parse(R"({"devices":[{"id":2000}],"nextObjectId":1000})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->prossimoIdOggetto, 2001u);
}

// "abc" is neither four characters nor digits. Eleven digits exceed the ten-digit limit.
TEST(FourCC, TextBothWays) {
  EXPECT_EQ(TestoFourCC(FourCC("dOut")), "dOut");
  EXPECT_EQ(TestoFourCC(7), "7");
  EXPECT_EQ(FourCCDaTesto("who?"), FourCC("who?"));
  EXPECT_EQ(FourCCDaTesto("19360"), 19360u);  // four characters are always a code
  EXPECT_FALSE(FourCCDaTesto("abc"));
  EXPECT_FALSE(FourCCDaTesto("99999999999"));
}

// The frames straddle 2^20, whose bit travels in the sign, and kPeriodoConteggio. The sample keeps
// only the low 20 bits plus that sign, so the decoded frame is compared modulo kPeriodoConteggio.
TEST(CountingSignal, EveryFrameAndChannelDecodesBack) {
  const std::uint64_t frames[] = {0, 1, 2, 511, 512, (1u << 20) - 1, 1u << 20,
                                  kPeriodoConteggio - 1, kPeriodoConteggio, kPeriodoConteggio + 7,
                                  123456789};
  for (std::uint64_t f : frames) {
    for (std::uint32_t c : {0u, 1u, 7u, 15u}) {
      float v = CampioneConteggio(f, c);
      EXPECT_LE(std::fabs(v), 1.0f);
      EXPECT_NE(v, 0.0f);
      std::uint64_t frame = 99;
      std::uint32_t canale = 99;
      ASSERT_TRUE(DecodificaCampioneConteggio(v, &frame, &canale)) << f << "/" << c;
      EXPECT_EQ(frame, f % kPeriodoConteggio);
      EXPECT_EQ(canale, c);
    }
  }
}

// Values that are not a non-zero multiple of 2^-24 within [-1, 1] are refused. Example: 3e-8 times
// 2^24 is about 0.5, which is not whole, and 1e-9 falls below the smallest code entirely.
TEST(CountingSignal, NeighboursDifferAndOtherValuesAreNotCounting) {
  EXPECT_NE(CampioneConteggio(10, 0), CampioneConteggio(11, 0));
  EXPECT_NE(CampioneConteggio(10, 0), CampioneConteggio(10, 1));
  EXPECT_NE(CampioneConteggio(5, 0), CampioneConteggio(5 + (1u << 20), 0));  // sign carries bit 20
  for (float v : {0.0f, 1.5f, -2.0f, 1e-9f, 3e-8f, NAN, INFINITY}) {
    EXPECT_FALSE(DecodificaCampioneConteggio(v, nullptr, nullptr)) << v;
  }
}

}  // namespace
}  // namespace simmac
