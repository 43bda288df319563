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
    {"unknown_idle", std::nullopt, false, false, false},
    {"unknown_in_use", std::nullopt, false, true, true},
    {"unknown_default", std::nullopt, true, false, true},
    {"zero_as_unknown", 0u, false, false, false},
    // Virtual and aggregate devices stay out whatever else holds.
    {"virtual_in_use_default", kTrasportoVirtuale, true, true, false},
    {"aggregate", kTrasportoAggregato, true, false, false},
    {"automatic_aggregate", kTrasportoAggregatoAutomatico, false, true, false},
    // Any known transport is real, even idle.
    {"usb_idle", kTrasportoUsb, false, false, true},
    {"built_in_idle", kTrasportoInterno, false, false, true},
};

class EVero : public testing::TestWithParam<CasoVero> {};

TEST_P(EVero, DependsOnTransportAndUse) {
  const CasoVero& c = GetParam();
  EXPECT_EQ(MicrofonoVero(c.trasporto, c.predefinito, c.inAscolto), c.atteso);
}

INSTANTIATE_TEST_SUITE_P(Cases, EVero, testing::ValuesIn(kCasiVero),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(ServeRipiegoAscolto, OnlyWhenNoProcessAnswers) {
  EXPECT_TRUE(serveRipiegoAscolto(0, 0));   // empty process list
  EXPECT_TRUE(serveRipiegoAscolto(5, 0));   // none answered is-running-input
  EXPECT_FALSE(serveRipiegoAscolto(5, 1));  // at least one answered
  EXPECT_TRUE(serveRipiegoAscolto(0, 3));   // inconsistent counts: still unusable
}

}  // namespace
}  // namespace zittofono
