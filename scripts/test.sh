#!/usr/bin/env bash
# The whole test run: the Darwin toolchain check (every file compiled and
# every executable linked for arm64 and x86_64 macOS), a plain build, a build
# with the address and undefined-behaviour sanitizers, a thread-sanitizer
# build of the multi-threaded pieces (label "tsan"), then the host package's
# tests against the plain build's programs. Stops at the first failure.
set -euo pipefail
start=$(date +%s)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh

jobs=$(nproc)

# build_and_test <preset>: configures, builds and tests with
# the preset of that name (CMakePresets.json holds each build's options, its
# sanitizers' options and the tests it runs).
build_and_test() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

echo "== Darwin toolchain: the Mac build for arm64 and x86_64"
controllo_mac/darwin.sh
echo "== plain build"
build_and_test plain
echo "== address + undefined-behaviour sanitizers"
build_and_test asan
echo "== thread sanitizer (threaded pieces)"
build_and_test tsan
echo "== host package (TypeScript), against build/bin"
(cd host && rm -rf dist && npm run --silent build && ZIMBRANO_BIN="$root/build/bin" npm run --silent test:solo)
echo "== all tests passed in $(( $(date +%s) - start )) s"
