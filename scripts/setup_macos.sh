#!/usr/bin/env bash
# Installs what a macOS build needs: the build tools, GoogleTest, nlohmann/json
# and ICU's headers from Homebrew, and libuv as a static library for both
# architectures (arm64 + x86_64), built from its release source into
# .dipendenze/libuv. The helpers ship inside the app bundle and may load
# nothing outside the system at run time: libuv is linked in, ICU is the
# system's own libicucore (Homebrew's icu4c only lends its headers).
# Idempotent. Prints the two variables the builds need, as shell assignments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for formula in cmake ninja pkg-config googletest nlohmann-json icu4c; do
  brew list --formula "$formula" >/dev/null 2>&1 || brew install "$formula" >&2
done

libuv_version=1.48.0
prefix=$root/.dipendenze/libuv
if ! ls "$prefix"/lib/pkgconfig/libuv*.pc >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  curl -fsSL "https://github.com/libuv/libuv/archive/refs/tags/v$libuv_version.tar.gz" \
    -o "$tmp/libuv.tar.gz" >&2
  tar -xzf "$tmp/libuv.tar.gz" -C "$tmp"
  cmake -S "$tmp/libuv-$libuv_version" -B "$tmp/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_OSX_ARCHITECTURES="arm64;x86_64" \
    -DCMAKE_OSX_DEPLOYMENT_TARGET=13.0 -DLIBUV_BUILD_SHARED=OFF -DLIBUV_BUILD_TESTS=OFF \
    -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >&2
  cmake --build "$tmp/build" >&2
  cmake --install "$tmp/build" >&2
fi

echo "PKG_CONFIG_PATH=$prefix/lib/pkgconfig"
echo "ICU_ROOT=$(brew --prefix icu4c)"
