// Writes a shared simulated Mac for the start-up benchmark:
//   instradino_bench_mac <folder> [devices]
// `devices` output devices (20 by default) with names of realistic length,
// plus two input-only microphones that the list must skip; the tenth output
// is the default.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "simmac/stato_audio.h"
#include "simmac/stato_condiviso.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: instradino_bench_mac <cartella> [dispositivi]\n");
    return 64;
  }
  const int uscite = argc > 2 ? std::atoi(argv[2]) : 20;
  simmac::StatoAudioMac stato;
  piattaforma::AudioObjectID id = 100;
  for (int i = 0; i < uscite; ++i) {
    simmac::SimDispositivo d;
    d.id = id++;
    d.uid = "BenchOutput-" + std::to_string(i);
    d.name = "Uscita di prova " + std::to_string(i) + " (USB Audio CODEC)";
    d.transport = piattaforma::transport::kUSB;
    d.canaliUscita = 2;
    stato.dispositivi.push_back(d);
    if (i == 9) stato.defaultOutput = d.id;
    if (i % 10 == 4) {
      simmac::SimDispositivo m;
      m.id = id++;
      m.uid = "BenchInput-" + std::to_string(i);
      m.name = "Microfono di prova " + std::to_string(i);
      m.canaliIngresso = 1;
      stato.dispositivi.push_back(m);
    }
  }
  const auto errore = simmac::StatoCondiviso::Crea(argv[1], nlohmann::json{{"audio", stato}});
  if (errore) {
    std::fprintf(stderr, "instradino_bench_mac: %s\n", errore->c_str());
    return 1;
  }
  return 0;
}
