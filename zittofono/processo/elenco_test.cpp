/*
 * Checks the list text: empty input, field values and key order, slash escaping, and the fallback
 * on a bad name.
 */
#include "processo/elenco.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zittofono {
namespace {

TEST(Elenco, EmptyListIsAnEmptyArray) { EXPECT_EQ(TestoElenco({}), "[]"); }

TEST(Elenco, OneObjectPerDeviceInOrderWithSortedKeys) {
  // The second device has neither elementi nor muto, so it must show ha_muto false, "elementi" as
  // [] and "muto" as null.
  const std::vector<Dispositivo> lista = {
      {"BuiltInMicrophoneDevice", "Microfono MacBook Air", true, std::vector<std::uint32_t>{0},
       true, true, false, false},
      {"AIRPODS", "AirPods di Elvio", true, std::nullopt, std::nullopt, false, true, true},
  };
  const std::string testo = TestoElenco(lista);
  EXPECT_NE(testo.find('\n'), std::string::npos);  // pretty-printed
  const nlohmann::json letto = nlohmann::json::parse(testo);
  ASSERT_EQ(letto.size(), 2u);
  EXPECT_EQ(letto[0], nlohmann::json::parse(R"({"uid":"BuiltInMicrophoneDevice",
      "nome":"Microfono MacBook Air","vero":true,"ha_muto":true,"elementi":[0],"muto":true,
      "predefinito":true,"in_ascolto":false})"));
  EXPECT_EQ(letto[1], nlohmann::json::parse(R"({"uid":"AIRPODS","nome":"AirPods di Elvio",
      "vero":true,"ha_muto":false,"elementi":[],"muto":null,"predefinito":false,
      "in_ascolto":true})"));
  // Keys appear in ascending order.
  EXPECT_LT(testo.find("\"elementi\""), testo.find("\"ha_muto\""));
  EXPECT_LT(testo.find("\"predefinito\""), testo.find("\"uid\""));
}

TEST(Elenco, SlashIsEscapedAndBadTextGivesEmptyArray) {
  const Dispositivo conBarra{"USB/1", "Mic", true, std::nullopt, std::nullopt, false, false,
                             false};
  // The expected text shows "/" written as "\/".
  EXPECT_NE(TestoElenco({conBarra}).find(R"("USB\/1")"), std::string::npos);
  const Dispositivo rotto{"X", "\xFF", true, std::nullopt, std::nullopt, false, false, false};
  // Byte 0xFF never occurs in valid UTF-8, so one bad name empties the whole list, including the
  // valid device.
  EXPECT_EQ(TestoElenco({conBarra, rotto}), "[]");
}

}  // namespace
}  // namespace zittofono
