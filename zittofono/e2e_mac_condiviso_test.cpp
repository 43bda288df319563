// The built zittofono on the shared simulated Mac (no fake Mac option): the
// Core Audio layer end to end, with macsim changing the hardware underneath.
#include <gtest/gtest.h>

#include "e2e_aiuti.h"
#include "prove_comuni.h"
#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

namespace zittofono::e2e {
namespace {

constexpr piattaforma::AudioObjectID kInterno = 41;  // ids of macsim's ready-made Macs
constexpr piattaforma::AudioObjectID kUsb = 44;
constexpr piattaforma::AudioObjectID kAirPods = 45;

std::string dettagli(const std::optional<nlohmann::json>& j) {
  return j ? j->value("dettagli", std::string("?")) : std::string("(nessuna riga)");
}

class E2eMacCondiviso : public ::testing::Test {
 protected:
  void SetUp() override { mac_ = (cartella_.percorso() / "mac").string(); }

  // Runs macsim on this test's Mac; true when it succeeded. `uscita` gets
  // its first output line (an id, for the verbs that create objects).
  bool macsim(std::vector<std::string> argomenti, std::string* uscita = nullptr) {
    Figlio::Opzioni o;
    o.argomenti = {binario("macsim"), "-C", mac_};
    o.argomenti.insert(o.argomenti.end(), argomenti.begin(), argomenti.end());
    Figlio f(o);
    while (std::optional<std::string> r = f.rigaGrezza()) {
      if (uscita != nullptr && uscita->empty()) *uscita = *r;
    }
    const std::optional<int> codice = f.attendiUscita();
    EXPECT_EQ(codice, 0) << f.stderrFinora();
    return codice == 0;
  }

  std::unique_ptr<Figlio> avvia() {
    Figlio::Opzioni o;
    o.argomenti = {binario("zittofono"), "--diario", (cartella_.percorso() / "diari").string()};
    o.ambiente = {"MAC_SIMULATO=" + mac_};
    auto f = std::make_unique<Figlio>(o);
    const std::optional<nlohmann::json> avvio = f->riga();
    EXPECT_TRUE(avvio && (*avvio)["evento"] == "avvio") << f->stderrFinora();
    return f;
  }

  // The input mute of one element as the simulated hardware holds it.
  std::optional<bool> muto(piattaforma::AudioObjectID id, std::uint32_t elemento) {
    simmac::StatoCondiviso stato(mac_);
    simmac::MacAudioState s;
    try {
      s = stato.Leggi()["audio"].get<simmac::MacAudioState>();
    } catch (const std::exception& e) {  // the library reports bad state by throwing
      ADD_FAILURE() << e.what();
      return std::nullopt;
    }
    const simmac::SimDevice* d = s.FindDevice(id);
    if (d == nullptr || !d->inputMutes.contains(elemento)) return std::nullopt;
    return d->inputMutes.at(elemento).muted;
  }

  std::optional<nlohmann::json> comando(Figlio& f, const std::string& parola,
                                        const std::string& evento) {
    f.scrivi(parola + "\n");
    return f.attendiEvento(evento);
  }

  prove::CartellaTemporanea cartella_;
  std::string mac_;
};

TEST_F(E2eMacCondiviso, MutesWholeDevicesAndEveryChannelAndYieldsToABlockingMic) {
  ASSERT_TRUE(macsim({"crea", "completo"}));
  auto f = avvia();
  const auto mutato = comando(*f, "muta", "mutato");
  ASSERT_TRUE(mutato) << f->stderrFinora();
  EXPECT_EQ((*mutato)["dispositivi"], nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
  EXPECT_EQ(muto(kInterno, 0), true);
  EXPECT_EQ(muto(kUsb, 1), true);
  EXPECT_EQ(muto(kUsb, 2), true);

  // Another app starts listening to the AirPods, which the Mac cannot mute.
  ASSERT_TRUE(macsim({"processo", "us.zoom.xos", "--da", std::to_string(kAirPods)}));
  const auto riacceso = f->attendiEvento("riacceso");
  EXPECT_EQ(dettagli(riacceso), "«AirPods Pro» non si può mutare dal Mac e un'app lo sta usando");
  EXPECT_EQ(muto(kInterno, 0), false);
  EXPECT_EQ(muto(kUsb, 1), false);
  EXPECT_EQ(muto(kUsb, 2), false);
}

TEST_F(E2eMacCondiviso, NewMicIsMutedAndAnOutsideUnmuteEndsTheProtection) {
  ASSERT_TRUE(macsim({"crea", "portatile"}));
  auto f = avvia();
  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  std::string id;
  ASSERT_TRUE(macsim({"collega", "usb"}, &id));
  const piattaforma::AudioObjectID usb = static_cast<piattaforma::AudioObjectID>(std::stoul(id));
  ASSERT_TRUE(f->attendi([](const nlohmann::json& j) {
    return j["dispositivi"] == nlohmann::json({"Microfono MacBook Pro", "Microfono USB"});
  }));
  EXPECT_EQ(muto(usb, 1), true);
  EXPECT_EQ(muto(usb, 2), true);

  ASSERT_TRUE(macsim({"smuta", std::to_string(kInterno)}));
  const auto riacceso = f->attendiEvento("riacceso");
  EXPECT_NE(dettagli(riacceso).find("«Microfono MacBook Pro» è stato riattivato da fuori"),
            std::string::npos);
  EXPECT_EQ(muto(usb, 1), false);
}

TEST_F(E2eMacCondiviso, DeafDriverIsBlockedThenFreedAndOnlyOtherAppsCountAsListening) {
  ASSERT_TRUE(macsim({"crea", "completo"}));
  // The host app listens to the built-in microphone, another app to the USB one.
  ASSERT_TRUE(macsim({"processo", "com.zimbrano.devur", "--da", std::to_string(kInterno)}));
  ASSERT_TRUE(macsim({"processo", "us.zoom.xos", "--da", std::to_string(kUsb)}));
  auto f = avvia();
  const auto stato = comando(*f, "stato", "stato");
  ASSERT_TRUE(stato);
  EXPECT_EQ((*stato)["accesi_in_uso"], nlohmann::json({"Microfono USB"}));

  ASSERT_TRUE(comando(*f, "muta", "mutato"));
  ASSERT_TRUE(macsim({"ignora-muto", std::to_string(kInterno), "sì"}));
  const auto fallita = comando(*f, "riattiva", "riattivazione-fallita");
  ASSERT_TRUE(fallita);
  EXPECT_EQ((*fallita)["bloccati"], nlohmann::json({"Microfono MacBook Pro"}));
  EXPECT_EQ(muto(kInterno, 0), true);

  ASSERT_TRUE(macsim({"ignora-muto", std::to_string(kInterno), "no"}));
  EXPECT_TRUE(f->attendiEvento("riattivato"));
  EXPECT_EQ(muto(kInterno, 0), false);

  f->segnale(SIGTERM);
  EXPECT_EQ(dettagli(f->attendiEvento("uscita")), "segnale 15");
  EXPECT_EQ(f->attendiUscita(), 0);
}

}  // namespace
}  // namespace zittofono::e2e
