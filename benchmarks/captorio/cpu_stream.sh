#!/usr/bin/env bash
# CPU time of `captorio stream` per second of audio: 48 kHz stereo from the
# shared simulated Mac, read by `cat > /dev/null`, ended by SIGTERM.
# Per thread, from /proc/<pid>/task just before the stop: captorio's own
# threads (the main thread, which builds the capture and runs the control
# loop, and the threads it names: the consumer) apart from the other threads
# of the process, which belong to the simulated Mac (its IO thread, the
# state-folder watcher that also runs the listeners). The whole-process
# figure from the kernel follows, as an upper bound.
# Goal: captorio's own threads at most 2 ms of CPU per second of audio.
# Usage: cpu_stream.sh [build folder] [seconds]   (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
bin=$build/bin
secondi=${2:-20}
cartella=$(mktemp -d)
trap 'rm -rf "$cartella"' EXIT
"$bin/macsim" -C "$cartella" crea completo >/dev/null
"$bin/macsim" -C "$cartella" riproduci conteggio >/dev/null
MAC_SIMULATO=$cartella "$bin/captorio" stream 2>"$cartella/stderr" > >(cat >/dev/null) &
pid=$!
sleep "$secondi"
# A thread's CPU time in nanoseconds is the first field of its schedstat
# (the clock ticks of its stat are too coarse for a short run).
for compito in /proc/"$pid"/task/*; do
  tid=${compito##*/}
  nome=$(cat "$compito/comm")
  read -r ns _ < "$compito/schedstat"
  printf '%s\t%s\t%s\n' "$tid" "$nome" "$ns"
done >"$cartella/fili"
# utime and stime (clock ticks) are the 12th and 13th fields after the name
# in parentheses; they also count threads that already ended.
read -r utenteTot sistemaTot < <(sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12, $13}')
kill -TERM "$pid"
wait "$pid" || true
awk -F '\t' -v pid="$pid" -v n="$secondi" -v hz="$(getconf CLK_TCK)" \
    -v ut="$utenteTot" -v st="$sistemaTot" '
  function ms(ns) { return ns / 1e6 / n }
  {
    propri = ($1 == pid || $2 ~ /^consumatore/)
    chi = $1 == pid ? "main (control loop)" : $2
    printf "  %-9s %-22s %-14s %7.3f ms per second of audio\n", $1, chi,
           propri ? "captorio" : "simulated Mac", ms($3)
    if (propri) nostri += $3; else altri += $3
  }
  END {
    printf "captorio stream, %d s of audio: captorio'"'"'s own threads %.3f ms, the simulated Mac'"'"'s %.3f ms of CPU per second of audio (goal for captorio'"'"'s own: at most 2 ms)\n", n, ms(nostri), ms(altri)
    printf "whole process (threads that ended included): %.2f ms per second of audio\n", (ut + st) * 1000 / hz / n
  }' "$cartella/fili"
tail -1 "$cartella/stderr"
