#!/usr/bin/env bash
# The main job: set up, build, make a simulated Mac, and run the four
# programs on it. At a terminal, zittofono is left running so you can type
# its command words (muta, riattiva, commuta, stato, ...); end with Ctrl-D.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset plain >/dev/null
cmake --build --preset demo -j "$(nproc)"

bin=$root/build/bin
export MAC_SIMULATO=$root/build/demo/mac
diario=$root/build/demo/diario
rm -rf "$root/build/demo"
mkdir -p "$diario"

say() { printf '\n\033[1m== %s\033[0m\n' "$*" >&2; }

say "a simulated Mac: laptop, headphones, USB and AirPods microphones, Zoom's virtual device, an aggregate"
"$bin/macsim" crea completo >/dev/null
"$bin/macsim" mostra

say "instradino list, then set cuffie"
"$bin/instradino" list
"$bin/instradino" set cuffie
"$bin/instradino" list

say "captorio probe (opens and closes the system audio tap)"
"$bin/captorio" probe 2>/dev/null

say "vedettino --una-volta, with Zoom in a meeting, muted from its menu"
"$bin/macsim" permesso concesso >/dev/null
"$bin/macsim" avvia-zoom it >/dev/null
"$bin/macsim" audio-zoom muto it >/dev/null
"$bin/vedettino" --una-volta

say "zittofono on the simulated Mac (journal folder: $diario)"
if [ -t 0 ]; then
  echo "type: muta, riattiva, commuta, riattiva-tutto, riattiva-esterni, stato; Ctrl-D ends" >&2
  exec "$bin/zittofono" --diario "$diario"
fi
# Not at a terminal: a short scripted session.
{
  echo stato; sleep 0.5
  echo muta; sleep 0.5
  "$bin/macsim" mostra >&2
  echo riattiva; sleep 0.5
} | "$bin/zittofono" --diario "$diario"
