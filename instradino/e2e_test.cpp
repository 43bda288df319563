// The real instradino binary on the shared simulated Mac: a state folder
// written here, named to the child by MAC_SIMULATO.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "prova_util.h"
#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

extern char** environ;

namespace instradino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Risultato {
  bool finito = false;  // exited by itself within the time limit
  int codice = -1;
  std::string out, err;
};

// Runs the built program `nome` with `argomenti`, MAC_SIMULATO set to
// `cartella` (or unset), and collects its two streams until it exits or
// `limite` passes.
Risultato LanciaProgramma(const std::string& nome, const std::vector<std::string>& argomenti,
                          const std::optional<fs::path>& cartella,
                          std::chrono::milliseconds limite = 10s) {
  const std::string programma = std::string(ZIMBRANO_BIN_DIR) + "/" + nome;
  std::vector<std::string> parole{programma};
  parole.insert(parole.end(), argomenti.begin(), argomenti.end());
  std::vector<char*> argv;
  for (auto& p : parole) argv.push_back(p.data());
  argv.push_back(nullptr);

  std::vector<std::string> ambiente;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "MAC_SIMULATO=", 13) != 0) ambiente.emplace_back(*e);
  }
  if (cartella) ambiente.push_back("MAC_SIMULATO=" + cartella->string());
  std::vector<char*> envp;
  for (auto& e : ambiente) envp.push_back(e.data());
  envp.push_back(nullptr);

  int tuboOut[2], tuboErr[2];
  EXPECT_EQ(pipe2(tuboOut, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(tuboErr, O_CLOEXEC), 0);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&azioni, tuboOut[1], 1);
  posix_spawn_file_actions_adddup2(&azioni, tuboErr[1], 2);
  pid_t pid = -1;
  const int avvio = posix_spawn(&pid, programma.c_str(), &azioni, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&azioni);
  close(tuboOut[1]);
  close(tuboErr[1]);

  Risultato r;
  if (avvio != 0) {
    ADD_FAILURE() << "cannot start " << programma << ": " << std::strerror(avvio);
    close(tuboOut[0]);
    close(tuboErr[0]);
    return r;
  }
  const auto scadenza = std::chrono::steady_clock::now() + limite;
  auto restante = [&] {
    return std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                 scadenza - std::chrono::steady_clock::now())
                                 .count());
  };
  pollfd fds[2] = {{tuboOut[0], POLLIN, 0}, {tuboErr[0], POLLIN, 0}};
  std::string* destinazioni[2] = {&r.out, &r.err};
  int aperti = 2;
  while (aperti > 0 && restante() > 0) {
    if (poll(fds, 2, static_cast<int>(restante())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        destinazioni[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --aperti;
      }
    }
  }
  int stato = 0;
  pid_t fatto = 0;
  while ((fatto = waitpid(pid, &stato, WNOHANG)) == 0 && restante() > 0) {
    poll(nullptr, 0, 5);
  }
  if (fatto == pid) {
    r.finito = WIFEXITED(stato);
    r.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &stato, 0);
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  return r;
}

Risultato Lancia(const std::vector<std::string>& argomenti, const std::optional<fs::path>& cartella) {
  return LanciaProgramma("instradino", argomenti, cartella);
}

// The simulated Mac's own tool, on the folder `cartella`.
void Macsim(const fs::path& cartella, std::vector<std::string> argomenti) {
  argomenti.insert(argomenti.begin(), {"-C", cartella.string()});
  const Risultato r = LanciaProgramma("macsim", argomenti, std::nullopt);
  ASSERT_EQ(r.codice, 0) << testing::PrintToString(argomenti) << ": " << r.err;
}

class InstradinoE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string modello = (fs::temp_directory_path() / "instradino-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(modello.data()), nullptr);
    cartella_ = modello;
    stato_ = MacDiProva();
  }
  void TearDown() override {
    std::error_code ignorato;
    fs::remove_all(cartella_, ignorato);
  }

  void Scrivi() {
    const auto errore =
        simmac::StatoCondiviso::Crea(cartella_.string(), nlohmann::json{{"audio", stato_}});
    ASSERT_FALSE(errore.has_value()) << *errore;
  }
  simmac::MacAudioState Leggi() {
    simmac::StatoCondiviso stato(cartella_.string());
    return stato.Leggi().at("audio").get<simmac::MacAudioState>();
  }

  fs::path cartella_;
  simmac::MacAudioState stato_;
};

TEST_F(InstradinoE2E, ListsTheOutputDevicesWithTheDefaultMarked) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  const Risultato r = Lancia({"list"}, cartella_);
  ASSERT_TRUE(r.finito);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "73\tMacBook Air Speakers\t*\n80\tExternal Headphones\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(InstradinoE2E, SetByFragmentSwitchesTheSharedMac) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  Risultato r = Lancia({"set", "HEAD"}, cartella_);
  ASSERT_TRUE(r.finito);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "uscita → External Headphones\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Leggi().defaultOutput, 80u);
  // A second run sees the change.
  r = Lancia({"list"}, cartella_);
  EXPECT_EQ(r.out, "73\tMacBook Air Speakers\n80\tExternal Headphones\t*\n");
}

TEST_F(InstradinoE2E, RefusedSwitchReportsTheStatusAndLeavesTheDefault) {
  simmac::SimFault guasto;
  guasto.operation = "SetPropertyData";
  guasto.object = simmac::kSystemObject;
  guasto.selector = simmac::sel::kDefaultOutputDevice;
  guasto.status = simmac::kErrIllegalOperation;
  stato_.faults.push_back(guasto);
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  const Risultato r = Lancia({"set", "head"}, cartella_);
  ASSERT_TRUE(r.finito);
  EXPECT_EQ(r.codice, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "set fallito (OSStatus 1852797029)\n");
  EXPECT_EQ(Leggi().defaultOutput, 73u);
}

TEST_F(InstradinoE2E, NoMatchAndUsageOnTheRightStream) {
  ASSERT_NO_FATAL_FAILURE(Scrivi());
  Risultato r = Lancia({"set", "Microphone"}, cartella_);
  EXPECT_EQ(r.codice, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "nessuna uscita col nome 'Microphone'\n");
  r = Lancia({}, cartella_);
  EXPECT_EQ(r.codice, 64);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "uso: instradino list | instradino set <pezzo-nome>\n");
  EXPECT_EQ(Leggi().defaultOutput, 73u);
}

// The Mac built and broken by the macsim tool, as a developer would.
TEST_F(InstradinoE2E, OnAMacDrivenByMacsim) {
  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"crea", "completo"}));
  Risultato r = Lancia({"list"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  // Microphones and the input aggregate are not outputs; the headset-like
  // devices with both directions are.
  EXPECT_EQ(r.out,
            "42\tAltoparlanti MacBook Pro\t*\n43\tCuffie esterne\n45\tAirPods Pro\n"
            "46\tZoomAudioDevice\n");

  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"guasto", "SetPropertyData", "-50", "--selettore", "dOut"}));
  r = Lancia({"set", "CUFF"}, cartella_);
  EXPECT_EQ(r.codice, 1);
  EXPECT_EQ(r.err, "set fallito (OSStatus -50)\n");

  ASSERT_NO_FATAL_FAILURE(Macsim(cartella_, {"togli-guasti"}));
  r = Lancia({"set", "CUFF"}, cartella_);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "uscita → Cuffie esterne\n");
  EXPECT_EQ(Lancia({"list"}, cartella_).out,
            "42\tAltoparlanti MacBook Pro\n43\tCuffie esterne\t*\n45\tAirPods Pro\n"
            "46\tZoomAudioDevice\n");
}

TEST(InstradinoE2ESenzaMac, WithoutASimulatedMacListsNothing) {
  Risultato r = Lancia({"list"}, std::nullopt);
  ASSERT_TRUE(r.finito);
  EXPECT_EQ(r.codice, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  r = Lancia({"set", "air"}, std::nullopt);
  EXPECT_EQ(r.codice, 2);
  EXPECT_EQ(r.err, "nessuna uscita col nome 'air'\n");
}

}  // namespace
}  // namespace instradino
