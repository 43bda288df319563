#!/usr/bin/env bash
# Runs every fuzz target for a given time and keeps the corpus small.
#
#   fuzz/esegui.sh <seconds-per-target> [target...]
#
# Builds the libFuzzer binaries with the fuzz preset (clang, FUZZ=ON) in
# build-fuzz, or in FUZZ_BUILD when set, then for
# each target: fuzzes for the given seconds starting from its corpus in
# fuzz/corpus/<target>, and merges what it found back into that corpus,
# keeping only inputs that add coverage (at most about 30 small files). A
# crash is left in fuzz/crash-<target>-*: copy it into the corpus once
# understood, so that ctest replays it until it is fixed. A summary line per
# target goes to standard output and to fuzz/esegui-<date>.log.
set -euo pipefail
secondi=${1:?"uso: $0 <secondi-per-bersaglio> [bersaglio...]"}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${FUZZ_BUILD:-$root/build-fuzz}
tutti=(scheda riga_json_vedettino giudice albero mac_finto diario riga_json_zittofono io_proc)
if [ $# -gt 0 ]; then bersagli=("$@"); else bersagli=("${tutti[@]}"); fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j 2 --target "${bersagli[@]/%/_fuzz}"

log=$root/fuzz/esegui-$(date -u +%Y%m%dT%H%M%SZ).log
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for b in "${bersagli[@]}"; do
  corpus=$root/fuzz/corpus/$b
  nuovo=$(mktemp -d)
  mkdir -p "$corpus"
  # Known crashes (crash-*) stay in the corpus for ctest, but would stop the
  # fuzzer at its first pass: it starts from a copy without them.
  semi=$(mktemp -d)
  find "$corpus" -maxdepth 1 -type f ! -name 'crash-*' -exec cp {} "$semi"/ \;
  echo "== $b: ${secondi}s" | tee -a "$log"
  esito=0
  # -max_len keeps inputs small; -timeout flags a walk or loop that does not end.
  "$build/bin/${b}_fuzz" "$nuovo" "$semi" -max_total_time="$secondi" -max_len=2048 \
    -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/crash-$b-" >"$nuovo.out" 2>&1 || esito=$?
  grep -E "^stat::number_of_executed_units|^stat::new_units_added|^stat::peak_rss_mb" "$nuovo.out" \
    | sed "s/^/   /" | tee -a "$log"
  if [ "$esito" -ne 0 ]; then
    echo "   GUASTO (uscita $esito): $(grep -m1 -E 'proprietà violata|ERROR:|runtime error' "$nuovo.out" || true)" | tee -a "$log"
    cp "$nuovo.out" "$root/fuzz/crash-$b.log"
  fi
  # Keep only what adds coverage: merge the old corpus and the new finds into
  # a fresh folder, then replace the corpus with it.
  fuso=$(mktemp -d)
  "$build/bin/${b}_fuzz" -merge=1 -max_len=2048 "$fuso" "$semi" "$nuovo" >/dev/null 2>&1 || true
  if [ -n "$(ls -A "$fuso")" ]; then
    # Past ~30 files keep the smallest ones; a crash input stays (it is
    # named crash-* and copied in by hand).
    ls -S -r "$fuso" | tail -n +31 | while read -r f; do rm -f "$fuso/$f"; done
    find "$corpus" -maxdepth 1 -type f ! -name 'crash-*' -delete
    cp "$fuso"/* "$corpus"/
  fi
  echo "   corpus: $(ls "$corpus" | wc -l) file, $(du -sk "$corpus" | cut -f1) KiB" | tee -a "$log"
  rm -rf "$nuovo" "$nuovo.out" "$fuso" "$semi"
done
