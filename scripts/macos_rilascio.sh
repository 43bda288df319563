#!/usr/bin/env bash
# macos_rilascio.sh [--firma IDENTITY]
# macOS: the four helpers as the app ships them. Universal (arm64 + x86_64)
# Release binaries on the real Mac, deployment target 13.0, checked to load
# nothing outside the operating system. Lands in build-macos/bin/.
# Signed ad hoc by default (enough to run on this Mac). With --firma, signed
# with that identity (e.g. "Developer ID Application: …") for shipping: the
# hardened runtime, a secure timestamp, and each helper's own entitlements
# from mac/diritti/, as notarization requires.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

firma=-
while [ $# -gt 0 ]; do
  case "$1" in
    --firma)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "macos_rilascio: --firma needs a signing identity" >&2; exit 2; }
      firma=$2
      shift 2 ;;
    *) echo "macos_rilascio: unknown argument $1 (usage: macos_rilascio.sh [--firma IDENTITY])" >&2; exit 2 ;;
  esac
done
eval "$(scripts/setup_macos.sh)"
export PKG_CONFIG_PATH ICU_ROOT

cmake --preset macos
programs=(zittofono vedettino captorio instradino)
cmake --build --preset macos

failed=0
for p in "${programs[@]}"; do
  bin=build-macos/bin/$p
  if [ "$firma" = - ]; then
    codesign --force --sign - "$bin"
  else
    codesign --force --options runtime --timestamp \
      --entitlements "mac/diritti/$p.entitlements" --sign "$firma" "$bin"
    codesign --verify --strict --verbose=2 "$bin"
  fi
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
if [ "$firma" = - ]; then firmati="ad-hoc signed"; else firmati="signed by $firma (hardened runtime)"; fi
echo "universal, $firmati, self-contained: ${programs[*]} in build-macos/bin"
