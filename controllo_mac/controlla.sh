#!/usr/bin/env bash
# Compiles every macOS source of the repository for a Mac target, on a
# machine without an Apple SDK: against our own declarations of the Apple
# API (dichiarazioni_apple/) and this machine's C and C++ library headers.
# Checks syntax, types and signatures only; nothing is linked or run.
# Fails on any error or warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cxx=${CXX_MAC:-clang++}
command -v "$cxx" >/dev/null || { echo "controllo Mac: $cxx non trovato" >&2; exit 1; }
gcc_ver=$(ls /usr/include/c++ | sort -V | tail -n 1)
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)

# A Darwin target makes clang predefine Apple's nullability words, which
# glibc also uses as macro names; and glibc hides its C99 wide-character
# calls from libstdc++ unless _GNU_SOURCE says otherwise.
flags=(
  --target=x86_64-apple-macos13.0 -std=c++20 -fsyntax-only -fblocks
  -Wall -Wextra -Werror -Werror=unguarded-availability -Werror=unguarded-availability-new
  -U__nonnull -U__nullable -D_GNU_SOURCE
  -nostdinc -nostdinc++
  -isystem "$root/controllo_mac/dichiarazioni_apple"
  -isystem "/usr/include/c++/$gcc_ver" -isystem "/usr/include/$multiarch/c++/$gcc_ver"
  -isystem "$("$cxx" -print-resource-dir)/include"
  -isystem "/usr/include/$multiarch" -isystem /usr/include
  -I "$root/piattaforma/include" -I "$root/piattaforma/prove" -I "$root/mac/src"
)
objc_flags=(-x objective-c++ -fobjc-arc -fobjc-runtime=macosx-13.0)

# Tests beside the Mac sources (*_test.cpp) are plain C++ that every host
# builds and runs; they are not Mac sources.
mapfile -t sources < <(
  { if [ -d mac ]; then find mac -type f \( -name '*.cpp' -o -name '*.mm' \) ! -name '*_test.cpp'; fi
    git ls-files -co --exclude-standard -- '*_mac.cpp' '*_mac.mm' ; } |
    grep -v '^controllo_mac/' | sort -u)
if [ ${#sources[@]} -eq 0 ]; then
  echo "controllo Mac: nessun sorgente macOS trovato" >&2
  exit 1
fi

failed=0
for f in "${sources[@]}"; do
  extra=()
  case "$f" in *.mm) extra=("${objc_flags[@]}") ;; esac
  if "$cxx" "${flags[@]}" "${extra[@]}" "$f"; then
    echo "ok    $f"
  else
    echo "ERRORE $f"
    failed=$((failed + 1))
  fi
done
echo "controllo Mac: ${#sources[@]} sorgenti, $failed con errori"
[ "$failed" -eq 0 ]
