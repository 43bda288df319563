// The built zittofono on the shared simulated Mac (no fake Mac option): the
// Core Audio layer end to end, with macsim changing the hardware underneath.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "comune/prove/cartella_temporanea.h"
#include "prove/e2e_aiuti.h"
#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

namespace zittofono::e2e {
namespace {

// Object ids of macsim's ready-made Macs.
constexpr piattaforma::AudioObjectID kIdMicInternoMacsim = 41;
constexpr piattaforma::AudioObjectID kIdMicUsbMacsim = 44;
constexpr piattaforma::AudioObjectID kIdAirPodsMacsim = 45;

class E2eMacCondiviso : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cartella_.Valida());
    mac_ = (cartella_ / "mac").string();
  }

  // Runs macsim on this test's Mac; true when it succeeded. `uscita` gets
  // its first output line (an id, for the verbs that create objects).
  [[nodiscard]] bool Macsim(std::vector<std::string> argomenti, std::string* uscita = nullptr) {
    argomenti.insert(argomenti.begin(), {"-C", mac_});
    const comune::prove::Esito esito = comune::prove::Esegui("macsim", argomenti);
    if (uscita != nullptr) {
      std::istringstream righe(esito.out);
      std::getline(righe, *uscita);
    }
    EXPECT_EQ(esito.codice, 0) << esito.err;
    return esito.codice == 0;
  }

  // The guard on this test's simulated Mac, after its "avvio" line; null
  // when it cannot start.
  std::unique_ptr<Figlio> Avvia() {
    std::unique_ptr<Figlio> f = Figlio::Avvia(
        "zittofono", {"--diario", (cartella_ / "diari").string()}, mac_);
    EXPECT_TRUE(f) << "zittofono did not start";
    if (!f) return f;
    const std::optional<nlohmann::json> avvio = RigaOggetto(*f);
    EXPECT_TRUE(avvio && (*avvio)["evento"] == "avvio") << f->Stderr();
    return f;
  }

  // The input mute of one element as the simulated hardware holds it.
  std::optional<bool> MutoSimulato(piattaforma::AudioObjectID id, std::uint32_t elemento) {
    simmac::StatoCondiviso stato(mac_);
    simmac::StatoAudioMac s;
    try {
      s = stato.Leggi()["audio"].get<simmac::StatoAudioMac>();
    } catch (const std::exception& e) {  // the library reports bad state by throwing
      ADD_FAILURE() << e.what();
      return std::nullopt;
    }
    const simmac::SimDispositivo* d = s.TrovaDispositivo(id);
    if (d == nullptr || !d->mutiIngresso.contains(elemento)) return std::nullopt;
    return d->mutiIngresso.at(elemento).muto;
  }

  static std::optional<nlohmann::json> Comando(Figlio& f, const std::string& parola,
                                               const std::string& evento) {
    EXPECT_TRUE(f.Scrivi(parola + "\n"));
    return AttendiEvento(f, evento);
  }

  comune::prove::CartellaTemporanea cartella_{"zittofono-e2e"};
  std::string mac_;
};

TEST_F(E2eMacCondiviso, MutesWholeDevicesAndEveryChannelAndYieldsToABlockingMic) {
  ASSERT_TRUE(Macsim({"crea", "completo"}));
  auto f = Avvia();
  const auto mutato = Comando(*f, "muta", "mutato");
  ASSERT_TRUE(mutato) << f->Stderr();
  EXPECT_EQ((*mutato)["dispositivi"], nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
  EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), true);
  EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 1), true);
  EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 2), true);

  // Another app starts listening to the AirPods, which the Mac cannot mute.
  ASSERT_TRUE(Macsim({"processo", "us.zoom.xos", "--da", std::to_string(kIdAirPodsMacsim)}));
  const auto riacceso = AttendiEvento(*f, "riacceso");
  EXPECT_EQ(Dettagli(riacceso), "«AirPods Pro» non si può mutare dal Mac e un'app lo sta usando");
  EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), false);
  EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 1), false);
  EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 2), false);
}

TEST_F(E2eMacCondiviso, NewMicIsMutedAndAnOutsideUnmuteEndsTheProtection) {
  ASSERT_TRUE(Macsim({"crea", "portatile"}));
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  std::string id;
  ASSERT_TRUE(Macsim({"collega", "usb"}, &id));
  const piattaforma::AudioObjectID usb = static_cast<piattaforma::AudioObjectID>(std::stoul(id));
  ASSERT_TRUE(Attendi(*f, [](const nlohmann::json& j) {
    return j["dispositivi"] == nlohmann::json({"Microfono MacBook Pro", "Microfono USB"});
  }));
  EXPECT_EQ(MutoSimulato(usb, 1), true);
  EXPECT_EQ(MutoSimulato(usb, 2), true);

  ASSERT_TRUE(Macsim({"smuta", std::to_string(kIdMicInternoMacsim)}));
  const auto riacceso = AttendiEvento(*f, "riacceso");
  EXPECT_NE(Dettagli(riacceso).find("«Microfono MacBook Pro» è stato riattivato da fuori"),
            std::string::npos);
  EXPECT_EQ(MutoSimulato(usb, 1), false);
}

// A meeting app that sets the input mute to 0 whenever it likes: each time is
// an outside unmute, and the app must send "muta" again.
TEST_F(E2eMacCondiviso, AMeetingAppUnmutingOnAScheduleIsAnOutsideUnmuteEveryTime) {
  ASSERT_TRUE(Macsim({"crea", "completo"}));
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  ASSERT_TRUE(Macsim({"smuta-ogni", std::to_string(kIdMicUsbMacsim), "1"}));
  for (int volta = 0; volta < 2; ++volta) {
    SCOPED_TRACE("unmute " + std::to_string(volta + 1));
    const auto riacceso = AttendiEvento(*f, "riacceso");
    EXPECT_NE(Dettagli(riacceso).find("«Microfono USB» è stato riattivato da fuori"),
              std::string::npos)
        << Dettagli(riacceso);
    EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), false);
    ASSERT_TRUE(Comando(*f, "muta", "mutato"));
    EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), true);
  }
  ASSERT_TRUE(Macsim({"smuta-ogni", std::to_string(kIdMicUsbMacsim), "no"}));
}

// The system clears the built-in microphone's mute once a meeting app has
// used it for about a second: one outside unmute per use, so a second "muta"
// holds, and the mute set again after the release changes nothing for it.
TEST_F(E2eMacCondiviso, TheSystemClearingTheBuiltInMuteOnUseIsAnOutsideUnmuteOncePerUse) {
  ASSERT_TRUE(Macsim({"crea", "portatile"}));
  ASSERT_TRUE(Macsim({"azzera-muto-integrato", "sì"}));
  auto f = Avvia();
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  ASSERT_TRUE(Macsim({"in-uso", std::to_string(kIdMicInternoMacsim), "sì"}));
  const auto riacceso = AttendiEvento(*f, "riacceso");
  EXPECT_NE(Dettagli(riacceso).find("«Microfono MacBook Pro» è stato riattivato da fuori"),
            std::string::npos)
      << Dettagli(riacceso);
  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  EXPECT_FALSE(AttendiEvento(*f, "riacceso", milliseconds(1500)));
  EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), true);
  ASSERT_TRUE(Macsim({"in-uso", std::to_string(kIdMicInternoMacsim), "no"}));
  EXPECT_FALSE(AttendiEvento(*f, "riacceso", milliseconds(4500)));
  const auto stato = Comando(*f, "stato", "stato");
  ASSERT_TRUE(stato);
  EXPECT_EQ((*stato)["muto"], true);
  EXPECT_EQ((*stato)["dispositivi"], nlohmann::json({"Microfono MacBook Pro"}));
}

TEST_F(E2eMacCondiviso, DeafDriverIsBlockedThenFreedAndOnlyOtherAppsCountAsListening) {
  ASSERT_TRUE(Macsim({"crea", "completo"}));
  // The host app listens to the built-in microphone, another app to the USB one.
  ASSERT_TRUE(Macsim({"processo", "com.zimbrano.devur", "--da", std::to_string(kIdMicInternoMacsim)}));
  ASSERT_TRUE(Macsim({"processo", "us.zoom.xos", "--da", std::to_string(kIdMicUsbMacsim)}));
  auto f = Avvia();
  const auto stato = Comando(*f, "stato", "stato");
  ASSERT_TRUE(stato);
  EXPECT_EQ((*stato)["accesi_in_uso"], nlohmann::json({"Microfono USB"}));

  ASSERT_TRUE(Comando(*f, "muta", "mutato"));
  ASSERT_TRUE(Macsim({"ignora-muto", std::to_string(kIdMicInternoMacsim), "sì"}));
  const auto fallita = Comando(*f, "riattiva", "riattivazione-fallita");
  ASSERT_TRUE(fallita);
  EXPECT_EQ((*fallita)["bloccati"], nlohmann::json({"Microfono MacBook Pro"}));
  EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), true);

  ASSERT_TRUE(Macsim({"ignora-muto", std::to_string(kIdMicInternoMacsim), "no"}));
  EXPECT_TRUE(AttendiEvento(*f, "riattivato"));
  EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), false);

  f->Segnale(SIGTERM);
  EXPECT_EQ(Dettagli(AttendiEvento(*f, "uscita")), "segnale 15");
  EXPECT_EQ(f->AttendiUscita(), 0);
}

// Two guards on one Mac and one journal folder, with a journal nobody can
// read. The guard that starts later must not take over the microphones the
// running one muted: unmuting them would silently end the running guard's
// protection, and deleting its journal would leave nothing to unmute them
// if it then died.
class E2eDueGuardie : public E2eMacCondiviso {
 protected:
  std::filesystem::path CartellaDiari() const { return cartella_ / "diari"; }
  static std::string NomeDiario(pid_t pid) { return "diario-" + std::to_string(pid) + ".json"; }

  // A pid that surely names no running guard: a child of ours, already reaped.
  static pid_t PidMorto() {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    int stato = 0;
    ::waitpid(p, &stato, 0);
    return p;
  }

  void TuttiMuti(bool atteso, const std::string& quando) {
    SCOPED_TRACE(quando);
    EXPECT_EQ(MutoSimulato(kIdMicInternoMacsim, 0), atteso);
    EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 1), atteso);
    EXPECT_EQ(MutoSimulato(kIdMicUsbMacsim, 2), atteso);
  }

  // Guard A mutes, a broken journal is written (A's own when `rottoDiA`),
  // guard B starts on the same folder; A must keep its microphones and its
  // journal file.
  void Scenario(bool rottoDiA) {
    ASSERT_TRUE(Macsim({"crea", "completo"}));
    auto a = Avvia();
    const auto mutato = Comando(*a, "muta", "mutato");
    ASSERT_TRUE(mutato) << a->Stderr();
    EXPECT_EQ((*mutato)["dispositivi"],
              nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
    TuttiMuti(true, "A ha mutato");
    const std::filesystem::path diarioA = CartellaDiari() / NomeDiario(a->Pid());
    ASSERT_TRUE(std::filesystem::exists(diarioA));

    const std::filesystem::path rotto = rottoDiA ? diarioA : CartellaDiari() / NomeDiario(PidMorto());
    std::ofstream(rotto, std::ios::binary | std::ios::trunc) << "{rotto";

    auto b = Avvia();
    ASSERT_FALSE(b->righe.empty());
    const nlohmann::json avvioB = nlohmann::json::parse(b->righe.front(), nullptr, false);
    EXPECT_EQ(avvioB.value("dettagli", std::string("?")), "") << "B ha adottato: " << avvioB;
    TuttiMuti(true, "dopo la riga di avvio di B");

    // Two status lines without an event: B ran at least one round since
    // (a round every fourth tick while B mutes nothing, a line at the latest
    // every fourth tick).
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(Attendi(*b, [](const nlohmann::json& j) { return j["evento"].is_null(); }))
          << b->Stderr();
    }
    TuttiMuti(true, "dopo un giro di B");
    EXPECT_TRUE(std::filesystem::exists(diarioA)) << "il diario di A è sparito";
    if (rottoDiA) {
      EXPECT_TRUE(std::filesystem::exists(rotto)) << "il diario rotto di A è stato cancellato";
    }

    // A still believes it guards both microphones: nothing unmuted them
    // behind its back.
    const auto statoA = Comando(*a, "stato", "stato");
    ASSERT_TRUE(statoA) << a->Stderr();
    EXPECT_EQ((*statoA)["muto"], true);
    EXPECT_EQ((*statoA)["dispositivi"],
              nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
    for (const std::string& r : a->righe) {
      EXPECT_EQ(r.find("\"riacceso\""), std::string::npos) << r;
    }

    // A ends as the host app ends it, then B; nothing may stay muted.
    a->ChiudiStdin();
    EXPECT_TRUE(AttendiEvento(*a, "uscita")) << a->Stderr();
    EXPECT_EQ(a->AttendiUscita(), 0);
    b->ChiudiStdin();
    EXPECT_TRUE(AttendiEvento(*b, "uscita")) << b->Stderr();
    EXPECT_EQ(b->AttendiUscita(), 0);
    TuttiMuti(false, "A e B finiti");
    EXPECT_EQ(DiariIn(CartellaDiari()), std::vector<std::string>{});
  }
};

TEST_F(E2eDueGuardie, BrokenJournalOfADeadGuardLeavesTheLiveGuardsMicsMuted) {
  Scenario(false);
}

TEST_F(E2eDueGuardie, BrokenJournalOfTheLiveGuardIsNeitherAdoptedNorDeleted) {
  Scenario(true);
}

}  // namespace
}  // namespace zittofono::e2e
