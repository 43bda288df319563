#!/usr/bin/env bash
# The measurements (not part of the tests): builds the benchmarks in their
# own optimised folder, build-bench, and runs the Google Benchmark programs.
# Every figure is a ratio against a baseline measured in the same run; the
# machine is shared, so compare figures of one run only.
# The longer script measurements take the bin folder as their argument:
#   benchmarks/zittofono/frame_costo.sh build-bench/bin
#   benchmarks/captorio/cpu_stream.sh build-bench/bin
#   benchmarks/instradino/avvio_list.sh build-bench
#   benchmarks/simmac/deriva_io.sh build-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
for programma in captorio_bench vedettino_bench zittofono_bench_giro; do
  if [ -x "build-bench/bin/$programma" ]; then
    printf '\n== %s\n' "$programma"
    "build-bench/bin/$programma" --benchmark_min_time=0.2
  fi
done
