#!/usr/bin/env bash
# macOS: the four helpers as the app ships them. Universal (arm64 + x86_64)
# Release binaries on the real Mac, deployment target 13.0, ad-hoc signed,
# checked to load nothing outside the operating system. Lands in
# build-macos/bin/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
eval "$(scripts/setup_macos.sh)"
export PKG_CONFIG_PATH ICU_ROOT

cmake -S . -B build-macos -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_OSX_ARCHITECTURES="arm64;x86_64" -DCMAKE_OSX_DEPLOYMENT_TARGET=13.0 \
  -DZIMBRANO_MAC_SIMULATO=OFF -DBUILD_BENCHMARKS=OFF -DICU_ROOT="$ICU_ROOT"
programs=(zittofono vedettino captorio instradino)
cmake --build build-macos --target "${programs[@]}"

failed=0
for p in "${programs[@]}"; do
  bin=build-macos/bin/$p
  codesign --force --sign - "$bin"
  lipo "$bin" -verify_arch arm64 x86_64 || { echo "$p: not universal" >&2; failed=1; }
  # Every library but the binary's own name line must belong to the system.
  foreign=$(otool -L "$bin" | tail -n +2 | awk '{print $1}' |
            grep -v -E '^(/usr/lib/|/System/Library/)' || true)
  if [ -n "$foreign" ]; then
    echo "$p loads libraries outside the system:" >&2
    echo "$foreign" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ]
echo "universal, ad-hoc signed, self-contained: ${programs[*]} in build-macos/bin"
