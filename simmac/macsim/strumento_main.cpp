// macsim: creates, shows and changes a shared simulated Mac.
//   macsim [-C <folder>] <verb> [arguments...]
// The folder defaults to $MAC_SIMULATO.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "macsim/strumento.h"

namespace {

// Lists every verb on stderr, with names left-aligned in 18 columns.
void Uso(const std::vector<simmac::Verbo>& verbi) {
  std::fprintf(stderr, "uso: macsim [-C <cartella>] <verbo> [argomenti...]\n"
                       "la cartella è quella di MAC_SIMULATO se -C manca\n\nverbi:\n");
  for (const auto& v : verbi) std::fprintf(stderr, "  %-18s %s\n", v.nome.c_str(), v.uso.c_str());
}

}  // namespace

// Help is handled before the folder check, so it works without a folder. No arguments means help
// with exit 64, and an explicit help request exits 0.
int main(int argc, char** argv) {
  std::vector<simmac::Verbo> verbi = simmac::VerbiAudio();
  for (auto& v : simmac::VerbiRegoleMuto()) verbi.push_back(std::move(v));
  for (auto& v : simmac::VerbiAx()) verbi.push_back(std::move(v));

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cartella;
  if (const char* ambiente = std::getenv("MAC_SIMULATO")) cartella = ambiente;
  // -C is recognised only as the first argument and only with a value. It overrides MAC_SIMULATO.
  if (args.size() >= 2 && args[0] == "-C") {
    cartella = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "aiuto") {
    Uso(verbi);
    return args.empty() ? 64 : 0;
  }
  if (cartella.empty()) {
    std::fprintf(stderr, "macsim: nessuna cartella: usa -C <cartella> o MAC_SIMULATO\n");
    return 64;
  }
  // The first exact name match wins. The verb gets a StatoCondiviso for the folder and the
  // arguments after its name.
  for (const auto& v : verbi) {
    if (v.nome == args[0]) {
      simmac::StatoCondiviso stato(cartella);
      return v.esegui(stato, std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  // An unknown verb exits 64 and prints the full help.
  std::fprintf(stderr, "macsim: verbo sconosciuto '%s'\n", args[0].c_str());
  Uso(verbi);
  return 64;
}
