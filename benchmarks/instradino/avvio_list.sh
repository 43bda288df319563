#!/usr/bin/env bash
# Wall time of `instradino list` on a simulated Mac with 20 output devices,
# against the start-up of a trivial C++ program measured in the same run.
# The aim is a ratio under 2. A second run, the same list on a simulated Mac
# without devices, separates the program's own start-up from the cost of the
# property reads, which the simulated Mac answers from its state file.
#
#   benchmarks/instradino/avvio_list.sh [build folder]     (default: build-bench)
#
# Needs the targets instradino, bench_vuoto and instradino_bench_mac built in
# that folder (scripts/benchmarks.sh does; not a sanitizer build: sanitizers
# distort start-up times).
# Two measurements of each pair: hyperfine (scripts/setup.sh installs it),
# which runs all of one command before the other, and alternato.py, which
# alternates them run by run so that a machine busy with other work weighs on
# both alike (trust this one when the two disagree).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
bin=$build/bin
for p in instradino bench_vuoto instradino_bench_mac; do
  [ -x "$bin/$p" ] || { echo "manca $bin/$p: costruiscilo prima" >&2; exit 1; }
done

mac=$(mktemp -d)
vuoto=$(mktemp -d)
risultati=$(mktemp)
trap 'rm -rf "$mac" "$vuoto" "$risultati"' EXIT
"$bin/instradino_bench_mac" "$mac" 20
"$bin/instradino_bench_mac" "$vuoto" 0
righe=$(MAC_SIMULATO=$mac "$bin/instradino" list | wc -l)
if [ "$righe" -ne 20 ]; then
  echo "instradino list ha dato $righe righe invece di 20" >&2
  exit 1
fi

if command -v hyperfine >/dev/null; then
  # -N: no shell in between; each run has its own baseline.
  misura() {  # <state folder> <label>
    MAC_SIMULATO=$1 hyperfine -N --warmup 30 --runs 300 --export-json "$risultati" \
      -n vuoto "$bin/bench_vuoto" -n "$2" "$bin/instradino list" >&2
    python3 - "$risultati" <<'PY'
import json, sys
b, x = json.load(open(sys.argv[1]))["results"]
for r in (b, x):
    print(f"{r['command']:28s} mediana {r['median']*1e3:7.3f} ms  media {r['mean']*1e3:7.3f} ms"
          f"  cpu {(r['user'] + r['system'])*1e3:6.3f} ms")
print(f"  rapporto: mediana {x['median']/b['median']:.2f}  media {x['mean']/b['mean']:.2f}"
      f"  cpu {(x['user'] + x['system'])/(b['user'] + b['system']):.2f}")
PY
  }
  echo "== hyperfine, 20 uscite"
  misura "$mac" "list, 20 uscite"
  echo "== hyperfine, Mac senza dispositivi"
  misura "$vuoto" "list, Mac senza dispositivi"
fi
echo "== alternato, 20 uscite"
MAC_SIMULATO=$mac python3 "$root/benchmarks/instradino/alternato.py" 300 \
  "$bin/bench_vuoto" -- "$bin/instradino" list
echo "== alternato, Mac senza dispositivi"
MAC_SIMULATO=$vuoto python3 "$root/benchmarks/instradino/alternato.py" 300 \
  "$bin/bench_vuoto" -- "$bin/instradino" list
