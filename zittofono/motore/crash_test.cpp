// A crash at any instant leaves a journal that covers every device this
// engine muted, and a new instance started on what the crash left unmutes
// them all. Every disk operation and every mute command is an instant; at
// each one the test keeps what a crash would leave (the durable disk and the
// hardware state) and checks it, then replays recovery from each of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "motore/muto.h"
#include "prove/prove_comuni.h"

namespace zittofono {
namespace {

using prove::BancoInMemoria;

struct Istante {
  std::unique_ptr<DiscoInMemoria> disco;
  std::vector<FintoHal::D> hardware;
  std::string dove;
};

class CrashInOgniIstante : public testing::Test {
 protected:
  void Osserva(BancoInMemoria& b) {
    b.disco.dopoOperazione = [this, &b] { Registra(b, "disco " + b.disco.ordine.back()); };
    b.hal.dopoImposta = [this, &b] { Registra(b, b.hal.registro.back()); };
  }

  // The uids named by the journals a crash now would leave.
  static std::set<std::string> Coperti(DiscoInMemoria& disco) {
    std::set<std::string> uid;
    for (const std::string& nome : disco.Elenca(prove::kCartella).value_or(std::vector<std::string>{})) {
      if (nome.rfind("diario-", 0) != 0) continue;
      const auto diario = DecodificaDiario(disco.Leggi(prove::kCartella / nome).value_or(""));
      if (!diario) {
        uid.insert("*");  // a broken journal: the next run adopts every muted mic
        continue;
      }
      for (const VoceDiario& v : diario->voci) uid.insert(v.uid);
    }
    return uid;
  }

  void Registra(BancoInMemoria& b, std::string dove) {
    Istante i{b.disco.DopoCrash(), b.mac.lista, std::move(dove)};
    const std::set<std::string> nominati = Coperti(*i.disco);
    for (const FintoHal::D& d : i.hardware) {
      if (d.muto && mutatiDaFuori.count(d.uid) == 0) {
        EXPECT_TRUE(nominati.count(d.uid) != 0 || nominati.count("*") != 0)
            << d.uid << " muted but in no durable journal at: " << i.dove;
      }
    }
    istanti.push_back(std::move(i));
  }

  // A new instance on what a crash left: adoption, then one round.
  void RecuperaDaOgniIstante() {
    ASSERT_FALSE(istanti.empty());
    for (Istante& i : istanti) {
      std::vector<FintoHal::D> hardware = i.hardware;
      for (FintoHal::D& d : hardware) d.obbedisce = true;  // drivers behave after a reboot
      FintoHal mac(hardware);
      piattaforma::OrologioManuale orologio{1.0};
      piattaforma::ProcessiFinti processi;
      Diari diari(prove::kCartella, 900099, *i.disco, processi, orologio);
      Muto nuovo(mac, diari, orologio);
      nuovo.adottaDiari(false);
      EXPECT_EQ(nuovo.giro(), std::nullopt);
      for (const FintoHal::D& d : mac.lista) {
        if (mutatiDaFuori.count(d.uid) == 0) {
          EXPECT_FALSE(d.muto) << d.uid << " still muted after recovery from: " << i.dove;
        }
      }
      EXPECT_TRUE(nuovo.nostri().empty()) << i.dove;
    }
  }

  std::set<std::string> mutatiDaFuori;
  std::vector<Istante> istanti;
};

std::vector<FintoHal::D> TreMic() {
  std::vector<FintoHal::D> m = prove::macDiElvio();
  m.push_back(prove::MicUsb());
  m.push_back({.uid = "STEREO", .nome = "Mic stereo", .elementi = std::vector<std::uint32_t>{1, 2}});
  return m;
}

TEST_F(CrashInOgniIstante, MuteThenUnmute) {
  BancoInMemoria b(TreMic());
  Osserva(b);
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.muto.riattiva();
  RecuperaDaOgniIstante();
}

TEST_F(CrashInOgniIstante, ANewMicInTheRound) {
  BancoInMemoria b(prove::macDiElvio());
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  Osserva(b);
  b.mac.lista.push_back(prove::MicUsb());
  ASSERT_EQ(b.muto.giro(), std::nullopt);
  RecuperaDaOgniIstante();
}

TEST_F(CrashInOgniIstante, AMuteUndoneByADeviceThatDoesNotObey) {
  std::vector<FintoHal::D> mac = TreMic();
  mac[3].obbedisce = false;  // USB ignores the mute
  BancoInMemoria b(mac);
  Osserva(b);
  ASSERT_TRUE(b.muto.muta().has_value());
  RecuperaDaOgniIstante();
}

TEST_F(CrashInOgniIstante, ABlockedUnmuteStaysCovered) {
  BancoInMemoria b(TreMic());
  ASSERT_EQ(b.muto.muta(), std::nullopt);
  b.DispositivoFinto("USB").obbedisce = false;
  Osserva(b);
  b.muto.riattiva();
  ASSERT_EQ(b.muto.bloccati().size(), 1u);
  b.DispositivoFinto("USB").obbedisce = true;
  ASSERT_EQ(b.muto.giro(), std::nullopt);
  RecuperaDaOgniIstante();
}

TEST_F(CrashInOgniIstante, TheHandoverOfAnAdoption) {
  BancoInMemoria a(TreMic(), 900002);
  ASSERT_EQ(a.muto.muta(), std::nullopt);
  a.disco.Metti("/diari/diario-7.json", "{rotto");
  mutatiDaFuori.insert("ZOOMV");
  a.DispositivoFinto("ZOOMV").muto = true;  // not real: nobody's business
  Diari diariB(prove::kCartella, 900003, a.disco, a.processi, a.orologio);
  Muto b(a.hal, diariB, a.orologio);
  Osserva(a);
  EXPECT_EQ(b.adottaDiari(false), 3);
  EXPECT_EQ(b.giro(), std::nullopt);
  RecuperaDaOgniIstante();
}

}  // namespace
}  // namespace zittofono
