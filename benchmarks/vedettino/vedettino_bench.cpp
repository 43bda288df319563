// The judge's cycle with 50 tiles against an empty cycle, and the tile walk
// of one 250-node window against the bare cost of one simulated attribute
// call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ax/albero.h"
#include "giudizio/giudice.h"
#include "giudizio/scheda.h"
#include "simmac/ax_in_memoria.h"

namespace {

using vedettino::Giudice;
using vedettino::Scheda;

std::vector<Scheda> cinquantaSchede() {
  std::vector<Scheda> schede;
  for (int i = 0; i < 50; ++i)
    schede.push_back({"partecipante numero " + std::to_string(i), i % 3 == 0});
  return schede;
}

// Baseline: a cycle with the menu and no tiles.
void BM_GiroVuoto(benchmark::State& state) {
  Giudice g;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.giro(true, {}, t));
    t += 0.1;
  }
}
BENCHMARK(BM_GiroVuoto);

// 50 tiles, nothing changing: the common cycle.
void BM_GiroCinquantaSchede(benchmark::State& state) {
  Giudice g;
  std::vector<Scheda> schede = cinquantaSchede();
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.giro(true, schede, t));
    t += 0.1;
  }
}
BENCHMARK(BM_GiroCinquantaSchede);

// 50 tiles, one of them changing every cycle (change lists and the
// push-to-talk map at work).
void BM_GiroCinquantaSchedeCheCambiano(benchmark::State& state) {
  Giudice g;
  std::vector<Scheda> schede = cinquantaSchede();
  double t = 0;
  size_t i = 0;
  for (auto _ : state) {
    Scheda& s = schede[i++ % schede.size()];
    s.muto = !s.muto;
    benchmark::DoNotOptimize(g.giro(true, schede, t));
    t += 0.1;
  }
}
BENCHMARK(BM_GiroCinquantaSchedeCheCambiano);

// A meeting window of exactly 250 nodes: the window, 10 groups of 22 tiles,
// 9 groups of buttons (10 buttons in all).
struct Finestra {
  simmac::AxInMemoria ax;
  piattaforma::AxElemento app = ax.Nuovo("AXApplication");
  int nodi = 1;
  Finestra() {
    piattaforma::AxElemento f = ax.Nuovo("AXWindow", "Riunione Zoom");
    for (int g = 0; g < 19; ++g) {
      piattaforma::AxElemento gruppo = ax.Nuovo("AXGroup");
      ++nodi;
      int figli = g < 10 ? 22 : g < 18 ? 1 : 2;
      for (int k = 0; k < figli; ++k) {
        ax.AggiungiFiglio(gruppo, g < 10 ? ax.Nuovo("AXTabGroup", "",
                                                    "Partecipante " + std::to_string(g * 100 + k) +
                                                        ", Audio computer attivato")
                                         : ax.Nuovo("AXButton"));
        ++nodi;
      }
      ax.AggiungiFiglio(f, gruppo);
    }
    ax.Imposta(app, "AXWindows", piattaforma::AxValore::Lista{piattaforma::AxValore(f)});
  }
};

void BM_LetturaFinestra250(benchmark::State& state) {
  Finestra f;
  vedettino::Scadenza scadenza(f.ax.Tempo());
  size_t schede = 0;
  for (auto _ : state) schede = vedettino::leggiSchede(f.ax, f.app, scadenza).size();
  f.ax.AzzeraChiamate();
  vedettino::leggiSchede(f.ax, f.app, scadenza);
  double nodi = f.nodi;
  state.counters["nodi"] = nodi;
  state.counters["schede"] = static_cast<double>(schede);
  state.counters["multiple_per_nodo"] = f.ax.Chiamate("CopyMultipleAttributeValues") / nodi;
  state.counters["figli_per_nodo"] = f.ax.Chiamate("CopyAttributeValues") / nodi;
  // All calls but the two per window (the window list, the window's title).
  state.counters["chiamate_per_nodo"] = (f.ax.ChiamateTotali() - 2) / nodi;
  state.counters["s_per_nodo"] = benchmark::Counter(
      nodi * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LetturaFinestra250);

// Baseline: one simulated multiple-attribute call.
void BM_ChiamataAttributo(benchmark::State& state) {
  simmac::AxInMemoria ax;
  piattaforma::AxElemento e = ax.Nuovo("AXTabGroup", "", "Partecipante 1, Audio computer attivato");
  std::vector<piattaforma::AxValore> valori;
  const std::vector<std::string> attributi = {"AXRole", "AXDescription"};
  for (auto _ : state) benchmark::DoNotOptimize(ax.CopyMultipleAttributeValues(e, attributi, &valori));
}
BENCHMARK(BM_ChiamataAttributo);

}  // namespace

BENCHMARK_MAIN();
