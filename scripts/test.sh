#!/usr/bin/env bash
# The whole test run: the macOS sources compiled for a Mac target, a plain
# build, a build with the address and undefined-behaviour sanitizers, and a
# thread-sanitizer build of the multi-threaded pieces (label "tsan"). Stops
# at the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh

jobs=$(nproc)

build_and_test() {
  local dir=$1 sanitize=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== macOS sources, compiled for a Mac target"
controllo_mac/controlla.sh
echo "== plain build"
build_and_test build ""
echo "== address + undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  build_and_test build-asan "address,undefined"
echo "== thread sanitizer (threaded pieces)"
TSAN_OPTIONS=halt_on_error=1 build_and_test build-tsan "thread" -L tsan
echo "== all tests passed"
