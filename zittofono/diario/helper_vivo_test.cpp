/*
 * Tests helperVivo in two ways. A parameterised table puts each case's probe answer and executable
 * path for one pid into piattaforma::ProcessiFinti and compares the verdict. The system tests
 * spawn a copy of /bin/sleep named zittofono, delete its file while it runs, then kill and reap
 * it, checking the verdict and the raw probe answers at each step. A last test confirms that the
 * test binary itself is not taken for an instance, though it is alive and has a readable path.
 */
#include "diario/helper_vivo.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "prove/prove_comuni.h"

// Declared here so that posix_spawn hands the child this process's own environment.
extern char** environ;

namespace zittofono {
namespace {

using piattaforma::Esistenza;
using piattaforma::ProcessiDiSistema;

struct CasoVivo {
  const char* nome;
  std::int32_t pid;
  Esistenza esistenza;
  std::optional<std::string> percorso;
  bool vivo;
};

// The path must end with exactly "/zittofono" once a trailing " (deleted)" is stripped:
// "/opt/z/zittofono_test" fails on its ending, and a bare "zittofono" is one character shorter
// than "/zittofono".
const CasoVivo kCasiVivo[] = {
    {"pid_zero", 0, Esistenza::kEsiste, "/bin/zittofono", false},
    {"negative_pid", -1, Esistenza::kEsiste, "/bin/zittofono", false},
    {"absent", 42, Esistenza::kAssente, "/bin/zittofono", false},
    {"live_instance", 42, Esistenza::kEsiste, "/opt/z/zittofono", true},
    // Permission denied on the probe means the process exists.
    {"other_user", 42, Esistenza::kPermessoNegato, "/opt/z/zittofono", true},
    {"no_path", 42, Esistenza::kEsiste, std::nullopt, false},
    {"pid_reused_by_another_program", 42, Esistenza::kEsiste, "/usr/bin/vim", false},
    {"name_only_similar", 42, Esistenza::kEsiste, "/opt/z/zittofono_test", false},
    {"no_slash", 42, Esistenza::kEsiste, "zittofono", false},
    // The executable was replaced while the instance runs: still alive.
    {"executable_replaced", 42, Esistenza::kEsiste, "/opt/z/zittofono (deleted)", true},
    {"other_program_replaced", 42, Esistenza::kEsiste, "/usr/bin/vim (deleted)", false},
};

class HelperVivo : public testing::TestWithParam<CasoVivo> {};

TEST_P(HelperVivo, DecidesFromTheProbeAndTheExecutablePath) {
  const CasoVivo& c = GetParam();
  piattaforma::ProcessiFinti processi;
  // Only the case's pid is listed; pids 0 and -1 are turned away before the fake is asked
  // anything.
  processi.elenco[c.pid] = {c.esistenza, c.percorso};
  EXPECT_EQ(helperVivo(c.pid, processi), c.vivo);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperVivo, testing::ValuesIn(kCasiVivo),
                         [](const auto& info) { return std::string(info.param.nome); });

// The system's answers about real processes: a copy of a long-running system
// program named like this one.
TEST(HelperVivoOnTheSystem, RecognisesALiveInstanceEvenWhenItsFileWasReplaced) {
  prove::CartellaTemporanea tmp;
  const std::filesystem::path copia = tmp.Percorso() / kNomeEseguibile;
  std::error_code ec;
  std::filesystem::copy_file("/bin/sleep", copia, ec);
  if (ec) GTEST_SKIP() << "no /bin/sleep to copy: " << ec.message();

  pid_t pid = 0;
  char arg0[] = "zittofono";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  // Sleeping thirty seconds keeps the child alive through every check; the test kills it below
  // rather than waiting for it.
  ASSERT_EQ(::posix_spawn(&pid, copia.c_str(), nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(helperVivo(pid));
  EXPECT_EQ(ProcessiDiSistema().SegnaleNullo(pid), Esistenza::kEsiste);

  // Replace the executable under the running process.
  std::filesystem::remove(copia);
  EXPECT_NE(ProcessiDiSistema().PercorsoEseguibile(pid).value_or("").find(" (deleted)"),
            std::string::npos);
  EXPECT_TRUE(helperVivo(pid));

  ::kill(pid, SIGKILL);
  int stato = 0;
  ::waitpid(pid, &stato, 0);
  // The child was reaped above, so its pid is gone; an unreaped child would still exist to the
  // null-signal probe.
  EXPECT_FALSE(helperVivo(pid));
  EXPECT_EQ(ProcessiDiSistema().SegnaleNullo(pid), Esistenza::kAssente);
}

TEST(HelperVivoOnTheSystem, TheTestProgramIsNotAnInstance) {
  EXPECT_EQ(ProcessiDiSistema().SegnaleNullo(::getpid()), Esistenza::kEsiste);
  EXPECT_TRUE(ProcessiDiSistema().PercorsoEseguibile(::getpid()).has_value());
  EXPECT_FALSE(helperVivo(::getpid()));  // its executable is not named zittofono
}

}  // namespace
}  // namespace zittofono
