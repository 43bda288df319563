#!/usr/bin/env bash
# CPU time of `captorio stream` per second of audio: 48 kHz stereo from the
# shared simulated Mac, read by `cat > /dev/null`, ended by SIGTERM.
# The figure includes the simulated Mac's own threads inside the process (its
# IO thread and the state-folder watcher); a baseline of `macsim`-only work is
# not separable, so the result is an upper bound.
# Usage: cpu_stream.sh <bin folder> [seconds]
set -euo pipefail
bin=${1:?bin folder}
secondi=${2:-20}
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
"$bin/macsim" -C "$cartella" crea completo >/dev/null
"$bin/macsim" -C "$cartella" riproduci conteggio >/dev/null
MAC_SIMULATO=$cartella /usr/bin/time -f '%U %S %e' -o "$cartella/tempo" \
  timeout -s TERM "$secondi" "$bin/captorio" stream 2>"$cartella/stderr" | cat >/dev/null || true
read -r utente sistema reale < <(tail -1 "$cartella/tempo")  # after a possible exit-status line
awk -v u="$utente" -v s="$sistema" -v r="$reale" -v n="$secondi" 'BEGIN {
  printf "captorio stream: %.1f s of audio, CPU user %.2f s + sys %.2f s = %.2f ms per second of audio\n", r, u, s, (u + s) * 1000 / n
}'
tail -1 "$cartella/stderr"
