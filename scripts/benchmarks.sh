#!/usr/bin/env bash
# The measurements (not part of the tests): builds the benchmarks with the
# bench preset in their own optimised folder, build-bench, and runs the
# Google Benchmark programs.
# Every figure is a ratio against a baseline measured in the same run; the
# machine is shared, so compare figures of one run only.
# The longer script measurements each take a build folder as their first
# argument, build-bench when none is given:
#   benchmarks/zittofono/frame_costo.sh [build-bench]
#   benchmarks/captorio/cpu_stream.sh [build-bench] [seconds]
#   benchmarks/instradino/avvio_list.sh [build-bench]
#   benchmarks/simmac/deriva_io.sh [build-bench] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
for programma in captorio_bench vedettino_bench zittofono_bench_giro; do
  if [ -x "build-bench/bin/$programma" ]; then
    printf '\n== %s\n' "$programma"
    "build-bench/bin/$programma" --benchmark_min_time=0.2
  fi
done
