#!/usr/bin/env bash
# Installs every build and test dependency from Debian packages.
# Idempotent: packages already present are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libicu-dev libuv1-dev
  clang libclang-rt-14-dev
  hyperfine
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# The host package (host/) needs Node.js and npm; a Node.js installed by other
# means is used as it is.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
    || { "${sudo_cmd[@]}" apt-get update && "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

# The host package's development dependencies, exactly as its lock file pins
# them; installed again whenever the lock file differs from the one last
# installed.
host="$root/host"
if ! cmp -s "$host/package-lock.json" "$host/node_modules/.lock-installato"; then
  (cd "$host" && npm ci --no-audit --no-fund)
  cp "$host/package-lock.json" "$host/node_modules/.lock-installato"
fi
