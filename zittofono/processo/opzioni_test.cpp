/*
 * Checks the option parser through comune::Argomenti, so each case's argv is given as main would
 * receive it, program path first. The cases cover mode precedence, values in any position, first
 * occurrence winning, exact comparison and an argv with nothing in it. The last test pins the
 * default journal folder.
 */
#include "processo/opzioni.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comune/argomenti.h"

namespace zittofono {
namespace {

TEST(Opzioni, ModesAndValuesFromAnyPosition) {
  struct Caso {
    const char* nome;
    // Its first element is dropped by comune::Argomenti, which is why {"--autotest"} alone gives
    // the normal mode.
    std::vector<std::string> argv;  // as main receives it
    Modo modo;
    std::optional<std::string> halFinto;
    std::optional<std::string> diario;
    bool forza;
    bool esterni;
  };
  const std::vector<Caso> casi = {
      {"nothing: normal mode", {"zittofono"}, Modo::kNormale, {}, {}, false, false},
      {"self-test wins over everything",
       {"zittofono", "--elenco", "--ripristina", "--autotest"}, Modo::kAutotest, {}, {}, false,
       false},
      {"list wins over restore", {"zittofono", "--ripristina", "--elenco"}, Modo::kElenco, {},
       {}, false, false},
      {"restore with its flags anywhere",
       {"zittofono", "--esterni", "--diario", "/d", "--ripristina", "--forza"},
       Modo::kRipristino, {}, "/d", true, true},
      {"fake Mac and journal folder",
       {"zittofono", "--hal-finto", "mac.json", "--diario", "cartella con spazi"},
       Modo::kNormale, "mac.json", "cartella con spazi", false, false},
      // Outside restore mode the two flags are read but mean nothing.
      {"flags outside restore", {"zittofono", "--forza", "--esterni"}, Modo::kNormale, {}, {},
       true, true},
      {"valued option as last argument has no value", {"zittofono", "--hal-finto"},
       Modo::kNormale, {}, {}, false, false},
      {"first occurrence wins",
       {"zittofono", "--diario", "primo", "--diario", "secondo"}, Modo::kNormale, {}, "primo",
       false, false},
      // A value is whatever follows, even an option (which then also counts).
      {"value that looks like an option", {"zittofono", "--hal-finto", "--elenco"},
       Modo::kElenco, "--elenco", {}, false, false},
      {"comparison is exact", {"zittofono", "--Elenco", "--autotest=1", "-elenco"},
       Modo::kNormale, {}, {}, false, false},
      // The program path is not an option.
      {"program path ignored", {"--autotest"}, Modo::kNormale, {}, {}, false, false},
      // A parent may exec the program with no argv at all.
      {"empty argv", {}, Modo::kNormale, {}, {}, false, false},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    // These pointers point into c.argv's strings, which outlive the call.
    std::vector<const char*> argv;
    for (const std::string& a : c.argv) argv.push_back(a.c_str());
    // For the empty case the count is 0, as for a parent that execs with no arguments at all.
    const Opzioni o =
        LeggiOpzioni(comune::Argomenti(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(o.modo, c.modo);
    EXPECT_EQ(o.halFinto, c.halFinto);
    EXPECT_EQ(o.diario, c.diario);
    EXPECT_EQ(o.forza, c.forza);
    EXPECT_EQ(o.esterni, c.esterni);
  }
}

// The home path is joined exactly as given; the only separator is the literal slash in the suffix.
TEST(Opzioni, DefaultJournalFolderIsUnderApplicationSupport) {
  EXPECT_EQ(CartellaDiariPredefinita("/Users/elvio"),
            "/Users/elvio/Library/Application Support/Zimbrano devur/zittofono");
}

}  // namespace
}  // namespace zittofono
