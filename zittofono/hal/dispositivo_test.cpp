#include "hal/dispositivo.h"

#include <gtest/gtest.h>

namespace zittofono {
namespace {

constexpr std::uint32_t kTrasportoUsb = 0x75736220;       // 'usb '
constexpr std::uint32_t kTrasportoInterno = 0x626c746e;  // 'bltn'

struct CasoVero {
  const char* nome;
  std::optional<std::uint32_t> trasporto;
  bool predefinito;
  bool inAscolto;
  bool atteso;
};

const CasoVero kCasiVero[] = {
    // Unknown transport counts only while default or listened to.
    {"ignoto_inattivo", std::nullopt, false, false, false},
    {"ignoto_in_uso", std::nullopt, false, true, true},
    {"ignoto_predefinito", std::nullopt, true, false, true},
    {"zero_come_ignoto", 0u, false, false, false},
    // Virtual and aggregate devices stay out whatever else holds.
    {"virtuale_in_uso_predefinito", kTrasportoVirtuale, true, true, false},
    {"aggregato", kTrasportoAggregato, true, false, false},
    {"aggregato_automatico", kTrasportoAggregatoAutomatico, false, true, false},
    // Any known transport is real, even idle.
    {"usb_inattivo", kTrasportoUsb, false, false, true},
    {"interno_inattivo", kTrasportoInterno, false, false, true},
};

class EVero : public testing::TestWithParam<CasoVero> {};

TEST_P(EVero, DependsOnTransportAndUse) {
  const CasoVero& c = GetParam();
  EXPECT_EQ(MicrofonoVero(c.trasporto, c.predefinito, c.inAscolto), c.atteso);
}

INSTANTIATE_TEST_SUITE_P(Casi, EVero, testing::ValuesIn(kCasiVero),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(ServeRipiegoAscolto, OnlyWhenNoProcessAnswers) {
  EXPECT_TRUE(serveRipiegoAscolto(0, 0));   // empty process list
  EXPECT_TRUE(serveRipiegoAscolto(5, 0));   // none answered is-running-input
  EXPECT_FALSE(serveRipiegoAscolto(5, 1));  // at least one answered
  EXPECT_TRUE(serveRipiegoAscolto(0, 3));   // inconsistent counts: still unusable
}

}  // namespace
}  // namespace zittofono
