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

// Two guards on one Mac and one journal folder, with a journal nobody can
// read. The guard that starts later must not take over the microphones the
// running one muted: unmuting them would silently end the running guard's
// protection, and deleting its journal would leave nothing to unmute them
// if it then died.
class E2eDueGuardie : public E2eMacCondiviso {
 protected:
  std::filesystem::path diari() const { return cartella_.percorso() / "diari"; }
  static std::string nomeDiario(pid_t pid) { return "diario-" + std::to_string(pid) + ".json"; }

  // A pid that surely names no running guard: a child of ours, already reaped.
  static pid_t pidMorto() {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    int stato = 0;
    ::waitpid(p, &stato, 0);
    return p;
  }

  void tuttiMuti(bool atteso, const std::string& quando) {
    SCOPED_TRACE(quando);
    EXPECT_EQ(muto(kInterno, 0), atteso);
    EXPECT_EQ(muto(kUsb, 1), atteso);
    EXPECT_EQ(muto(kUsb, 2), atteso);
  }

  // Guard A mutes, a broken journal is written (A's own when `rottoDiA`),
  // guard B starts on the same folder; A must keep its microphones and its
  // journal file.
  void scenario(bool rottoDiA) {
    ASSERT_TRUE(macsim({"crea", "completo"}));
    auto a = avvia();
    const auto mutato = comando(*a, "muta", "mutato");
    ASSERT_TRUE(mutato) << a->stderrFinora();
    EXPECT_EQ((*mutato)["dispositivi"],
              nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
    tuttiMuti(true, "A ha mutato");
    const std::filesystem::path diarioA = diari() / nomeDiario(a->pid());
    ASSERT_TRUE(std::filesystem::exists(diarioA));

    const std::filesystem::path rotto = rottoDiA ? diarioA : diari() / nomeDiario(pidMorto());
    std::ofstream(rotto, std::ios::binary | std::ios::trunc) << "{rotto";

    auto b = avvia();
    ASSERT_FALSE(b->righe.empty());
    const nlohmann::json avvioB = nlohmann::json::parse(b->righe.front(), nullptr, false);
    EXPECT_EQ(avvioB.value("dettagli", std::string("?")), "") << "B ha adottato: " << avvioB;
    tuttiMuti(true, "dopo la riga di avvio di B");

    // Two status lines without an event: B ran at least one round since
    // (a round every fourth tick while B mutes nothing, a line at the latest
    // every fourth tick).
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(b->attendi([](const nlohmann::json& j) { return j["evento"].is_null(); }))
          << b->stderrFinora();
    }
    tuttiMuti(true, "dopo un giro di B");
    EXPECT_TRUE(std::filesystem::exists(diarioA)) << "il diario di A è sparito";
    if (rottoDiA) {
      EXPECT_TRUE(std::filesystem::exists(rotto)) << "il diario rotto di A è stato cancellato";
    }

    // A still believes it guards both microphones: nothing unmuted them
    // behind its back.
    const auto statoA = comando(*a, "stato", "stato");
    ASSERT_TRUE(statoA) << a->stderrFinora();
    EXPECT_EQ((*statoA)["muto"], true);
    EXPECT_EQ((*statoA)["dispositivi"],
              nlohmann::json({"Microfono MacBook Pro", "Microfono USB"}));
    for (const std::string& r : a->righe) {
      EXPECT_EQ(r.find("\"riacceso\""), std::string::npos) << r;
    }

    // A ends as the host app ends it, then B; nothing may stay muted.
    a->chiudiStdin();
    EXPECT_TRUE(a->attendiEvento("uscita")) << a->stderrFinora();
    EXPECT_EQ(a->attendiUscita(), 0);
    b->chiudiStdin();
    EXPECT_TRUE(b->attendiEvento("uscita")) << b->stderrFinora();
    EXPECT_EQ(b->attendiUscita(), 0);
    tuttiMuti(false, "A e B finiti");
    EXPECT_EQ(diariIn(diari()), std::vector<std::string>{});
  }
};

TEST_F(E2eDueGuardie, BrokenJournalOfADeadGuardLeavesTheLiveGuardsMicsMuted) {
  scenario(false);
}

TEST_F(E2eDueGuardie, BrokenJournalOfTheLiveGuardIsNeitherAdoptedNorDeleted) {
  scenario(true);
}

}  // namespace
}  // namespace zittofono::e2e
