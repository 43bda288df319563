#!/usr/bin/env bash
# macOS: the whole test suite against the simulated Mac (the same programs,
# built with ZIMBRANO_MAC_SIMULATO=ON, so they never touch the machine's own
# audio or accessibility), then both self-tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
eval "$(scripts/setup_macos.sh)"
export PKG_CONFIG_PATH ICU_ROOT

cmake --preset macos-simulated
cmake --build --preset macos-simulated
ctest --preset macos-simulated -j "$(sysctl -n hw.ncpu)"
build-macos-sim/bin/zittofono --autotest
build-macos-sim/bin/vedettino --autotest
