#!/usr/bin/env bash
# darwin.sh [arm64] [x86_64]
# The first Mac build, tried here with a real Darwin toolchain (Zig's clang
# for macOS 13, with libc++ and Darwin's own C library headers; see
# darwin/toolchain.cmake), driven by the project's own CMake, so the build
# picks the _mac files as on a Mac. For each architecture:
#   - the simulated-Mac build with tests, fuzz replayers and benchmarks:
#     every translation unit compiled and every executable linked as Mach-O;
#   - the real-Mac Release build of the four programs: the files it does not
#     share with the one above (the real Mac's own) compiled; its frameworks
#     exist only as our declarations, so it is not linked.
# Both with -Wall -Wextra -Werror and libc++'s availability markup for 13.0,
# at -O0 with Release's NDEBUG.
# The libraries they need (GoogleTest, libuv, Google Benchmark) are built
# from their Debian sources for the same target, once, into a cache beside
# Zig's own (ZIMBRANO_DARWIN_DIPENDENZE, by default ~/.cache/zimbrano-darwin),
# so a fresh checkout does not build them again; a change of any of their
# versions builds them anew.
# Nothing built here is run. One line per architecture sums it up; any
# failure names the file or target and the compiler's message, and leaves
# the whole output in build-darwin/log/.
# Environment: ZIG (the zig binary), JOBS (parallel jobs, default nproc),
# ZIMBRANO_DARWIN_CCACHE=0 (compile everything, ccache or not),
# ZIMBRANO_DARWIN_DIPENDENZE (where the cross-built libraries are kept).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
here=$root/controllo_mac/darwin
toolchain=$here/toolchain.cmake
zig=${ZIG:-$root/.dipendenze/zig/package/zig}
sorgenti=$root/.dipendenze/sorgenti
jobs=${JOBS:-$(nproc)}

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(arm64 x86_64)

fail() { echo "controllo Darwin: $*" >&2; exit 1; }
[ -x "$zig" ] || fail "Zig is missing ($zig): run scripts/setup.sh"
for s in libuv1 benchmark; do
  ls -d "$sorgenti/$s"-*/ >/dev/null 2>&1 || fail "the source of $s is missing: run scripts/setup.sh"
done
[ -d /usr/src/googletest ] || fail "GoogleTest's source is missing: run scripts/setup.sh"
libuv_src=$(ls -d "$sorgenti"/libuv1-*/ | head -n 1); libuv_src=${libuv_src%/}
benchmark_src=$(ls -d "$sorgenti"/benchmark-*/ | head -n 1); benchmark_src=${benchmark_src%/}
dipendenze_dir=${ZIMBRANO_DARWIN_DIPENDENZE:-${XDG_CACHE_HOME:-$HOME/.cache}/zimbrano-darwin}
log_dir=$root/build-darwin/log
mkdir -p "$log_dir"

# run <log name> <command...>: quiet unless it fails, then its output.
run() {
  local log=$log_dir/$1.log; shift
  if ! "$@" >"$log" 2>&1; then
    grep -E 'error|warning|FAILED|Error' "$log" | head -n 60 >&2 || true
    fail "failed: $* (whole output in ${log#"$root"/})"
  fi
}

# cmake_dep <arch> <name> <source> <prefix> [cmake arguments...]
cmake_dep() {
  local arch=$1 name=$2 src=$3 prefix=$4; shift 4
  local b=$root/build-darwin/$arch/dipendenze/$name
  run "$arch-$name-configura" cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZIMBRANO_DARWIN_ARCH="$arch" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
  run "$arch-$name-compila" cmake --build "$b" -j "$jobs"
  run "$arch-$name-installa" cmake --install "$b"
}

# The libraries for one architecture, built once into its prefix. ICU's and
# nlohmann/json's headers are portable: Debian's are copied, and ICU itself
# is the system's libicucore, named by a text stub (darwin/libicucore.tbd).
dipendenze() {
  local arch=$1 prefix=$dipendenze_dir/$1
  local stamp=$prefix/.pronto
  local want
  want="zig $("$zig" version) gtest $(dpkg-query -W -f '${Version}' googletest) $(basename "$libuv_src") $(basename "$benchmark_src") $(sha1sum "$here/libicucore.tbd" "$here/compat/paths.h" | awk '{print $1}' | tr '\n' ' ')"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return; fi
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/share/cmake"

  cmake_dep "$arch" googletest /usr/src/googletest "$prefix" -DBUILD_GMOCK=ON
  # libuv as the macOS build has it: static, found by pkg-config as libuv-static.
  cmake_dep "$arch" libuv "$libuv_src" "$prefix" -DLIBUV_BUILD_TESTS=OFF -DLIBUV_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-isystem $here/compat"
  rm -f "$prefix"/lib/libuv*.dylib
  cmake_dep "$arch" benchmark "$benchmark_src" "$prefix" -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DGIT_VERSION="${benchmark_src##*/benchmark-}"

  cp -r /usr/include/nlohmann /usr/include/unicode "$prefix/include/"
  mkdir -p "$prefix/share/cmake/nlohmann_json"
  cp /usr/share/cmake/nlohmann_json/* "$prefix/share/cmake/nlohmann_json/"
  sed -i "s|/usr/include|$prefix/include|g" "$prefix"/share/cmake/nlohmann_json/*.cmake
  cp "$here/libicucore.tbd" "$prefix/lib/"
  echo "$want" >"$stamp"
}

for arch in "${archs[@]}"; do
  case "$arch" in arm64 | x86_64) ;; *) fail "unknown architecture $arch (arm64 or x86_64)" ;; esac
  dipendenze "$arch"
done

# Through ccache where there is one: a file compiled before, in this
# checkout or another, is not compiled again. The compiler is told apart by
# what it says it is (Zig's clang), not by the wrapper script's date.
launcher=()
if command -v ccache >/dev/null && [ "${ZIMBRANO_DARWIN_CCACHE:-1}" != 0 ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
            -DCMAKE_OBJCXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$root CCACHE_COMPILERCHECK='%compiler% --version'
fi

# configura <arch> <build> <folder> [cmake arguments...]
configura() {
  local arch=$1 build=$2 dir=$3; shift 3
  local prefix=$dipendenze_dir/$arch
  run "$arch-$build-configura" cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZIMBRANO_DARWIN_ARCH="$arch" \
    -DZIMBRANO_DARWIN_PREFIX="$prefix" -DICU_ROOT="$prefix" \
    -DCMAKE_CXX_FLAGS="-Werror" -DCMAKE_OBJCXX_FLAGS="-Werror" "$@"
}

# oggetti <folder> <targets...>: the object files those targets compile, as
# ninja names them.
oggetti() {
  local dir=$1; shift
  ninja -C "$dir" -t commands "$@" | grep -oE ' -o [^ ]+\.o ' | awk '{print $2}' | sort -u
}

# sorgenti_di <folder> <objects...>: how many source files they compile (a
# unity object counts each file it includes).
sorgenti_di() {
  local dir=$1; shift
  local n=0 o src
  for o in "$@"; do
    src=$(ninja -C "$dir" -t query "$o" | awk '/input:/{getline; print $1; exit}')
    case "$src" in
      */unity_*) n=$((n + $(grep -c '^#include' "$dir/${src#./}" 2>/dev/null || grep -c '^#include' "$src"))) ;;
      *) n=$((n + 1)) ;;
    esac
  done
  echo "$n"
}

# compila <log name> <folder> <targets...>: builds them, going on past a
# failure to report every one; prints the compiler's errors on failure.
compila() {
  local name=$1 dir=$2; shift 2
  local log=$log_dir/$name.log
  if ! ninja -C "$dir" -k 0 -j "$jobs" "$@" >"$log" 2>&1; then
    grep -E '(error|warning):|^FAILED:|undefined|ld: ' "$log" | grep -v '^ninja: build stopped' |
      sort -u | head -n 80 >&2
    fail "$name: the build failed (whole output in ${log#"$root"/})"
  fi
}

otool=$(command -v llvm-otool || command -v llvm-otool-14 || echo /usr/lib/llvm-14/bin/llvm-otool)
[ -x "$otool" ] || fail "llvm-otool is missing: run scripts/setup.sh"

# The libraries an executable of ours may load on a Mac: the system's C
# library, and ICU where text is handled.
consentite='^(/usr/lib/libSystem\.B\.dylib|/usr/lib/libicucore\.A\.dylib)$'

# eseguibili_mach_o <arch> <folder> <executables...>: each must be a Mach-O
# executable for the architecture that loads nothing but the system's.
eseguibili_mach_o() {
  local arch=$1 dir=$2; shift 2
  local e tipo librerie estranee errori=0
  for e in "$@"; do
    tipo=$(file -b "$dir/$e")
    case "$tipo" in
      "Mach-O 64-bit $arch executable"* | "Mach-O 64-bit executable $arch"*) ;;
      *) echo "controllo Darwin: $e is not a Mach-O $arch executable: $tipo" >&2; errori=1 ;;
    esac
    librerie=$("$otool" -L "$dir/$e" | tail -n +2 | awk '{print $1}')
    estranee=$(grep -vE "$consentite" <<<"$librerie" || true)
    if [ -n "$estranee" ]; then
      echo "controllo Darwin: $e loads libraries outside the system: $estranee" >&2
      errori=1
    fi
  done
  [ "$errori" -eq 0 ] || fail "$arch: executables that a Mac could not ship"
}

for arch in "${archs[@]}"; do
  start=$(date +%s)
  # The simulated-Mac build with tests, fuzz replayers and benchmarks:
  # every file compiled and every executable linked. With Release's NDEBUG,
  # so code that only an assertion uses is seen as a Release build sees it;
  # at -O0, since clang's diagnostics do not depend on the optimizer and
  # compiling is most of the check's time.
  sim_dir=$root/build-darwin/$arch/sim
  configura "$arch" sim "$sim_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O0 -DNDEBUG" -DZIMBRANO_MAC_SIMULATO=ON -DBUILD_BENCHMARKS=ON
  mapfile -t sim_oggetti < <(oggetti "$sim_dir" all)
  mapfile -t sim_eseguibili < <(ninja -C "$sim_dir" -t commands all | grep -oE ' -o bin/[^ ]+' | awk '{print $2}' | sort -u)
  compila "$arch-sim" "$sim_dir" "${sim_oggetti[@]}" "${sim_eseguibili[@]}"
  sim_sorgenti=$(sorgenti_di "$sim_dir" "${sim_oggetti[@]}")
  eseguibili_mach_o "$arch" "$sim_dir" "${sim_eseguibili[@]}"

  # The real-Mac Release build of the four programs differs from the one
  # above only by the real Mac's own files (../mac): the rest is the same
  # files with the same flags. Its frameworks are declarations only, so it
  # stops before linking.
  mac_dir=$root/build-darwin/$arch/mac
  configura "$arch" mac "$mac_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" \
    -DCMAKE_OBJCXX_FLAGS_RELEASE="-O0 -DNDEBUG" -DZIMBRANO_MAC_SIMULATO=OFF -DBUILD_BENCHMARKS=OFF
  mapfile -t mac_oggetti < <(oggetti "$mac_dir" zittofono vedettino captorio instradino)
  mapfile -t solo_mac < <(comm -23 <(printf '%s\n' "${mac_oggetti[@]}" | sort) \
                                   <(printf '%s\n' "${sim_oggetti[@]}" | sort))
  compila "$arch-mac" "$mac_dir" "${solo_mac[@]}"

  echo "controllo Darwin $arch (macOS 13.0): $sim_sorgenti files compiled and ${#sim_eseguibili[@]}" \
       "executables linked on the simulated Mac (Mach-O, loading only libSystem and libicucore);" \
       "${#solo_mac[@]} files of the real Mac compiled; $(( $(date +%s) - start )) s"
done
