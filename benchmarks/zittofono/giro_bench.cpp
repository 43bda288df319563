// One steady-state round while muted (everything muted and unchanged: one
// listing, no write), against the bare listing of the same 32-device fake
// Mac in memory. The round should cost at most about twice the listing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diario/diari.h"
#include "prove/disco_in_memoria.h"
#include "hal/finto_hal.h"
#include "motore/muto.h"
#include "orologio_manuale.h"
#include "processi_finti.h"

namespace {

using namespace zittofono;

std::vector<FintoHal::D> macDa(int n) {
  std::vector<FintoHal::D> lista;
  for (int i = 0; i < n; ++i) {
    FintoHal::D d;
    d.uid = "AppleUSBAudioEngine:Produttore:Microfono:" + std::to_string(1000 + i) + ":1";
    d.nome = "Microfono USB numero " + std::to_string(i);
    d.predefinito = i == 0;
    lista.push_back(d);
  }
  return lista;
}

void BM_Dispositivi(benchmark::State& state) {
  FintoHal mac(macDa(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(mac.dispositivi());
}

void BM_GiroStabileMuto(benchmark::State& state) {
  FintoHal mac(macDa(static_cast<int>(state.range(0))));
  DiscoInMemoria disco;
  piattaforma::ProcessiFinti processi;  // no other process exists
  piattaforma::OrologioManuale orologio;
  Diari diari("/diari", 900001, disco, processi, orologio);
  Muto muto(mac, diari, orologio);
  if (muto.muta().has_value()) {
    state.SkipWithError("mute refused");
    return;
  }
  const int scrittureAllInizio = disco.chiamate["scrivi"];
  for (auto _ : state) benchmark::DoNotOptimize(muto.giro());
  if (disco.chiamate["scrivi"] != scrittureAllInizio || !muto.voluto()) {
    state.SkipWithError("the round was not in the steady state");
  }
}

BENCHMARK(BM_Dispositivi)->Arg(32);
BENCHMARK(BM_GiroStabileMuto)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
