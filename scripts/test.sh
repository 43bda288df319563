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

# build_and_test <folder> <sanitizers> <target> [ctest arguments...]
# The sanitizer builds compile at -O1 with line tables only: enough for the
# sanitizers' reports, and much cheaper to build than -O2 with full debug
# information.
build_and_test() {
  local dir=$1 sanitize=$2 target=$3; shift 3
  local flags=()
  if [ -n "$sanitize" ]; then
    flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
           -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE="$sanitize" \
    -DBUILD_BENCHMARKS=OFF "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$target"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== Darwin toolchain: the Mac build for arm64 and x86_64"
controllo_mac/darwin.sh
echo "== plain build"
build_and_test build "" all
echo "== address + undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  build_and_test build-asan "address,undefined" all
echo "== thread sanitizer (threaded pieces)"
TSAN_OPTIONS=halt_on_error=1 build_and_test build-tsan "thread" test_tsan -L tsan
echo "== host package (TypeScript), against build/bin"
(cd host && rm -rf dist && npm run --silent build && ZIMBRANO_BIN="$root/build/bin" npm run --silent test:solo)
echo "== all tests passed in $(( $(date +%s) - start )) s"
