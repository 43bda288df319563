/*
 * Checks what the diagnostics write. CheckStatus returns true and writes nothing on zero;
 * otherwise it writes one error line, with the four characters added only when every byte is
 * printable. LogInfo and LogError write one prefixed line per call, even for long messages or ones
 * with line breaks inside. Each case reads back the lines recorded by its own
 * DiagnosticaRegistrata.
 */
#include "base/diagnostica.h"

#include <string>

#include <gtest/gtest.h>

#include "prove/test_supporto.h"

namespace captorio {
namespace {

TEST(CheckStatus, RendersTheStatus) {
  struct Caso {
    const char* nome;
    piattaforma::OSStatus status;
    // Doubles as the expected result: a null line means CheckStatus must return true.
    const char* riga;  // nullptr: no line
  } casi[] = {
      {"zero is success", 0, nullptr},
      {"-50 has unprintable bytes", -50, "[captorio][ERRORE] Op fallita: OSStatus=-50\n"},
      {"four printable bytes, most significant first", piattaforma::kErrUnsupportedFormat,
       "[captorio][ERRORE] Op fallita: OSStatus=1718449215 ('fmt?')\n"},
      {"spaces and tildes are printable", 0x207E207E,
       "[captorio][ERRORE] Op fallita: OSStatus=545136766 (' ~ ~')\n"},
      {"a DEL byte is not", 0x6162637F, "[captorio][ERRORE] Op fallita: OSStatus=1633837951\n"},
      {"a high byte is not (negative status)", static_cast<piattaforma::OSStatus>(0xE1626364),
       "[captorio][ERRORE] Op fallita: OSStatus=-513645724\n"},
      {"a control byte is not", 0x61626310, "[captorio][ERRORE] Op fallita: OSStatus=1633837840\n"},
  };
  for (const Caso& c : casi) {
    // Created inside the loop, so each case's expectation concerns only its own recorder's lines.
    prove::DiagnosticaRegistrata log;
    const bool ok = CheckStatus(c.status, "Op");
    EXPECT_EQ(ok, c.riga == nullptr) << c.nome;
    if (c.riga == nullptr) {
      EXPECT_TRUE(log.Righe().empty()) << c.nome;
    } else {
      EXPECT_EQ(log.Righe(), std::vector<std::string>{c.riga}) << c.nome;
    }
  }
}

TEST(Log, OneLineWithItsPrefix) {
  prove::DiagnosticaRegistrata log;
  LogInfo("tap creato, AudioObjectID=%u", 42u);
  LogError("impossibile aprire %s in scrittura (%s)", "/x", "No such file or directory");
  // With %.0f, 2.5 prints as 2, hence "2/2s".
  LogInfo("%.0f/%.0fs — callback=%llu", 2.0, 2.5, 7ULL);
  EXPECT_EQ(log.Righe(), (std::vector<std::string>{
                             "[captorio] tap creato, AudioObjectID=42\n",
                             "[captorio][ERRORE] impossibile aprire /x in scrittura (No such file "
                             "or directory)\n",
                             "[captorio] 2/2s — callback=7\n",
                         }));
}

TEST(Log, LongMessagesAndEmbeddedLineBreaksStayOneLine) {
  prove::DiagnosticaRegistrata log;
  // At 3000 characters, the message is longer than any short fixed buffer, yet it must arrive
  // whole.
  const std::string lungo(3000, 'a');
  LogInfo("%s", lungo.c_str());
  LogError("impossibile aprire %s in scrittura", "due\nrighe\r");
  const auto righe = log.Righe();
  ASSERT_EQ(righe.size(), 2u);
  EXPECT_EQ(righe[0], "[captorio] " + lungo + "\n");
  // The newline and the carriage return each became a space: "due\nrighe\r" gives "due righe ",
  // and the format's own space then makes two.
  EXPECT_EQ(righe[1], "[captorio][ERRORE] impossibile aprire due righe  in scrittura\n");
}

}  // namespace
}  // namespace captorio
