#!/usr/bin/env bash
# The main job: set up, build, and run the programs on a simulated Mac.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo "built: $(ls build/bin | tr '\n' ' ')"
