#!/usr/bin/env bash
# zittofono's frame costs, measured on the built program:
#  1. idle CPU: CPU time over DURATA seconds (default 60) of a guard that is
#     not muted, then of one that is muted, on a fake Mac of 4 devices, as a
#     share of one core (CPU time / wall time). Aim: under 0.5%.
#  2. start-up: from exec to the end of a run whose stdin is already closed
#     (so it starts, prints "avvio", unmutes nothing and exits), against a
#     trivial C++ program (bench_vuoto), in the same run. Aim: under 5 times.
# Usage: benchmarks/zittofono/frame_costo.sh [build folder]   (default build-bench)
# Needs zittofono and bench_vuoto built there (scripts/benchmarks.sh does).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
bin=$build/bin
for p in zittofono bench_vuoto; do
  [ -x "$bin/$p" ] || { echo "manca $bin/$p: costruiscilo prima" >&2; exit 1; }
done
durata=${DURATA:-60}
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT

cat > "$tmp/mac.json" <<'JSON'
[{"uid":"BuiltInMicrophoneDevice","nome":"Microfono MacBook Air","vero":true,"elementi":[0],"muto":false,"predefinito":true,"inAscolto":false,"presente":true,"obbedisce":true},
 {"uid":"USB","nome":"Mic USB","vero":true,"elementi":[1,2],"muto":false,"predefinito":false,"inAscolto":true,"presente":true,"obbedisce":true},
 {"uid":"IPHONE","nome":"Microfono di iPhone","vero":true,"muto":false,"predefinito":false,"inAscolto":false,"presente":true,"obbedisce":true},
 {"uid":"ZOOMV","nome":"ZoomAudioDevice","vero":false,"elementi":[0],"muto":false,"predefinito":false,"inAscolto":false,"presente":true,"obbedisce":true}]
JSON

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One idle measurement; $1 = words sent first ("" or "muta").
idle() {
  local fifo=$tmp/in.$RANDOM
  mkfifo "$fifo"
  "$bin/zittofono" --hal-finto "$tmp/mac.json" --diario "$tmp/diari" <"$fifo" >"$tmp/out" 2>/dev/null &
  local pid=$!
  exec 3>"$fifo"
  [ -n "$1" ] && echo "$1" >&3
  sleep 1  # start-up and the mute itself are not idle time
  local c0 w0 c1 w1
  c0=$(cpu_ticks $pid); w0=$(date +%s.%N)
  sleep "$durata"
  c1=$(cpu_ticks $pid); w1=$(date +%s.%N)
  exec 3>&-
  wait $pid || true
  awk -v c="$((c1 - c0))" -v t="$ticks" -v w0="$w0" -v w1="$w1" -v what="${1:-riposo}" \
    'BEGIN { cpu = c / t; wall = w1 - w0;
             printf "idle (%s): %.3f s CPU over %.1f s wall = %.3f%% of one core\n", what, cpu, wall, 100 * cpu / wall }'
}

echo "== idle cost, ${durata} s each"
idle ""
grep -q '"evento":"avvio"' "$tmp/out" || { echo "no avvio line" >&2; exit 1; }
idle "muta"
grep -q '"evento":"mutato"' "$tmp/out" || { echo "the mute failed" >&2; exit 1; }

echo "== start-up against a trivial C++ program"
hyperfine -N --warmup 10 --runs 200 --export-json "$tmp/avvio.json" \
  "$bin/bench_vuoto" \
  "$bin/zittofono --hal-finto $tmp/mac.json --diario $tmp/diari" >/dev/null
python3 - "$tmp/avvio.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
base, z = r[0]["mean"], r[1]["mean"]
print(f"trivial program {base*1e3:.2f} ms, zittofono to its exit {z*1e3:.2f} ms: {z/base:.1f} times")
PY
