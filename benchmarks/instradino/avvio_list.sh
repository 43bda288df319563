#!/usr/bin/env bash
# Wall time of `instradino list` on a simulated Mac with 20 output devices,
# against the start-up of a trivial C++ program measured in the same run.
# The aim is a ratio under 2.
#
#   benchmarks/instradino/avvio_list.sh [build-folder]     (default: build)
#
# Needs the targets instradino, instradino_bench_vuoto and instradino_bench_mac
# built in that folder (a plain build: sanitizers distort start-up times).
# Uses hyperfine (scripts/setup.sh installs it); without it, falls back to a
# timed loop.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bin=$build/bin
for p in instradino instradino_bench_vuoto instradino_bench_mac; do
  [ -x "$bin/$p" ] || { echo "manca $bin/$p: costruiscilo prima" >&2; exit 1; }
done

mac=$(mktemp -d)
risultati=$(mktemp)
trap 'rm -rf "$mac" "$risultati"' EXIT
"$bin/instradino_bench_mac" "$mac" 20
righe=$(MAC_SIMULATO=$mac "$bin/instradino" list | wc -l)
if [ "$righe" -ne 20 ]; then
  echo "instradino list ha dato $righe righe invece di 20" >&2
  exit 1
fi

if command -v hyperfine >/dev/null; then
  MAC_SIMULATO=$mac hyperfine -N --warmup 30 --runs 300 --export-json "$risultati" \
    -n vuoto "$bin/instradino_bench_vuoto" \
    -n "instradino list" "$bin/instradino list" >&2
  python3 - "$risultati" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
b, l = r["vuoto"], r["instradino list"]
print(f"vuoto:           media {b['mean']*1e3:.3f} ms  mediana {b['median']*1e3:.3f} ms")
print(f"instradino list: media {l['mean']*1e3:.3f} ms  mediana {l['median']*1e3:.3f} ms")
print(f"rapporto (media): {l['mean']/b['mean']:.2f}  rapporto (mediana): {l['median']/b['median']:.2f}")
PY
else
  giri=300
  tempo() {  # total nanoseconds for $giri runs of the command
    local t0 t1
    t0=$(date +%s%N)
    for ((i = 0; i < giri; i++)); do "$@" >/dev/null; done
    t1=$(date +%s%N)
    echo $((t1 - t0))
  }
  export MAC_SIMULATO=$mac
  tempo "$bin/instradino_bench_vuoto" >/dev/null  # warm-up
  b=$(tempo "$bin/instradino_bench_vuoto")
  l=$(tempo "$bin/instradino" list)
  python3 -c "b,l,g=$b,$l,$giri; print(f'vuoto: {b/g/1e6:.3f} ms  instradino list: {l/g/1e6:.3f} ms  rapporto: {l/b:.2f}')"
fi
