#!/usr/bin/env bash
# macOS: the whole test suite against the simulated Mac (the same programs,
# built with ZIMBRANO_MAC_SIMULATO=ON, so they never touch the machine's own
# audio or accessibility), then both self-tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
eval "$(scripts/setup_macos.sh)"
export PKG_CONFIG_PATH ICU_ROOT

cmake -S . -B build-macos-sim -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIMBRANO_MAC_SIMULATO=ON -DBUILD_BENCHMARKS=OFF -DICU_ROOT="$ICU_ROOT"
cmake --build build-macos-sim
(cd build-macos-sim && ctest --output-on-failure -j "$(sysctl -n hw.ncpu)")
build-macos-sim/bin/zittofono --autotest
build-macos-sim/bin/vedettino --autotest
