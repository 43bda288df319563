#!/usr/bin/env bash
# confronta_uscite.sh <bin-prima> <bin-dopo>
# For a change that must not change what the programs do: runs the same
# fixed scenarios with two sets of built programs (two bin folders, each
# with macsim, instradino, zittofono, vedettino and captorio), each scenario
# on a fresh simulated Mac of its own per side, and compares what each side
# printed on standard output and standard error, and every exit code.
# One line per scenario, "uguale" or "DIVERSO"; exit 1 on any difference,
# and then the work folder is kept with both sides' files (prima/<scenario>,
# dopo/<scenario>: out, err, codici) and a diff of each difference.
#
# Each side runs its own macsim, so the simulated Mac's tool is compared
# too. What the programs print that no run can repeat is masked on both
# sides before comparing, and nothing else:
#   - the side's own folders (the simulated Mac, the journal folder, the
#     binaries) read <cartella> and <bin>;
#   - captorio's counts of frames and callbacks, its WAV's length, peak and
#     RMS (how much audio a timed capture gets depends on the scheduler);
#   - the journal's file names (they carry the guard's pid): only how many
#     there are is printed.
# The audio itself is compared byte for byte where it is deterministic: the
# first bytes of `captorio stream` of the counting signal, and the first
# bytes of the WAV's samples with its format.
# A tool for developers, not part of scripts/test.sh. About a minute.
set -uo pipefail

uso() { echo "uso: $0 <bin-prima> <bin-dopo>" >&2; exit 2; }
[ $# -eq 2 ] || uso
programmi=(macsim instradino zittofono vedettino captorio)
for cartella in "$1" "$2"; do
  for p in "${programmi[@]}"; do
    [ -x "$cartella/$p" ] || { echo "confronta_uscite: manca $cartella/$p" >&2; exit 2; }
  done
done
prima=$(cd "$1" && pwd)
dopo=$(cd "$2" && pwd)
lavoro=$(mktemp -d "${TMPDIR:-/tmp}/confronta_uscite.XXXXXX")
differenze=0

# Bytes of the counting signal compared from the start of a stream: a
# quarter of a second of 48 kHz stereo float.
kByteFlusso=96000

# passo <name> <command...>: runs one step of a scenario; its exit code is
# written to the scenario's codici file.
passo() {
  local nome=$1; shift
  "$@"
  echo "$nome: $?" >>"$C/codici"
}

# --- the scenarios: each runs with B (the side's bin folder) and C (its
# own empty folder), MAC_SIMULATO=$C/mac not yet created.

scenario_instradino() {
  passo crea "$B/macsim" crea completo
  passo list "$B/instradino" list
  passo set-trovata "$B/instradino" set cuffie
  passo set-mancante "$B/instradino" set nessuno
  passo list-dopo "$B/instradino" list
  passo senza-argomenti "$B/instradino"
  passo mostra "$B/macsim" mostra
}

scenario_zittofono_elenco() {
  passo crea "$B/macsim" crea completo
  passo elenco "$B/zittofono" --elenco
  passo crea-portatile "$B/macsim" crea portatile
  passo elenco-portatile "$B/zittofono" --elenco
}

scenario_zittofono_autotest() {
  passo autotest "$B/zittofono" --autotest
}

# The command words one after the other on stdin, then end of input.
scenario_zittofono_sessione() {
  passo crea "$B/macsim" crea completo
  printf '%s\n' stato muta stato riattiva muta riattiva-tutto commuta stato commuta boh stato |
    "$B/zittofono" --diario "$C/diario"
  echo "sessione: $?" >>"$C/codici"
  echo "file nel diario: $(find "$C/diario" -type f | wc -l)"
  passo mostra "$B/macsim" mostra
}

# A guard that dies muted (SIGKILL) leaves its journal; --ripristina adopts
# it and unmutes. Then --ripristina again, with nothing left to do.
scenario_zittofono_ripristina() {
  passo crea "$B/macsim" crea completo
  mkfifo "$C/ingresso"
  "$B/zittofono" --diario "$C/diario" <"$C/ingresso" >"$C/guardia" 2>&1 &
  local pid=$!
  exec 3>"$C/ingresso"
  echo muta >&3
  local i
  for i in $(seq 100); do
    grep -q '"evento":"mutato"' "$C/guardia" && break
    sleep 0.05
  done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  exec 3>&-
  cat "$C/guardia"
  echo "file nel diario: $(find "$C/diario" -type f | wc -l)"
  passo mostra-muto "$B/macsim" mostra
  passo ripristina "$B/zittofono" --ripristina --diario "$C/diario"
  echo "file nel diario: $(find "$C/diario" -type f | wc -l)"
  passo mostra-ripristinato "$B/macsim" mostra
  passo ripristina-vuoto "$B/zittofono" --ripristina --diario "$C/diario"
}

# Zoom staged in several states, one --una-volta after each.
scenario_vedettino_una_volta() {
  passo crea "$B/macsim" crea completo
  passo senza-permesso "$B/vedettino" --una-volta
  passo permesso "$B/macsim" permesso concesso
  passo senza-zoom "$B/vedettino" --una-volta
  passo avvia-zoom "$B/macsim" avvia-zoom it
  passo attivo "$B/vedettino" --una-volta
  passo audio-muto "$B/macsim" audio-zoom muto it
  passo muto "$B/vedettino" --una-volta
  passo schede "$B/macsim" schede-zoom "Mario Rossi, microfono disattivato" "Io (io), microfono attivato"
  passo con-schede "$B/vedettino" --una-volta
  passo audio-disabilitato "$B/macsim" audio-zoom disabilitato it
  passo disabilitato "$B/vedettino" --una-volta
  passo avvia-zoom-en "$B/macsim" avvia-zoom en fuori-riunione
  passo fuori-riunione "$B/vedettino" --una-volta
  passo revoca "$B/macsim" permesso revocato
  passo permesso-revocato "$B/vedettino" --una-volta
  passo chiudi-zoom "$B/macsim" chiudi-zoom
  passo zoom-chiuso "$B/vedettino" --una-volta
}

scenario_vedettino_autotest() {
  passo autotest "$B/vedettino" --autotest
}

scenario_captorio_probe() {
  passo crea "$B/macsim" crea completo
  passo probe "$B/captorio" probe
  passo crea-vecchio "$B/macsim" crea vecchio
  passo probe-vecchio "$B/captorio" probe
}

# The counting signal is the same from the first frame of every capture:
# its first bytes are compared by their checksum. Cutting the stream makes
# captorio see its stdout closed.
scenario_captorio_stream() {
  passo crea "$B/macsim" crea completo
  passo riproduci "$B/macsim" riproduci conteggio
  "$B/captorio" stream | head -c "$kByteFlusso" >"$C/flusso"
  echo "stream: ${PIPESTATUS[0]}" >>"$C/codici"
  echo "byte: $(wc -c <"$C/flusso") sha256: $(sha256sum <"$C/flusso" | cut -d' ' -f1)"
}

# A one-second WAV of the counting signal: its format and the checksum of
# its first samples (its length depends on the scheduler).
scenario_captorio_wav() {
  passo crea "$B/macsim" crea completo
  passo riproduci "$B/macsim" riproduci conteggio
  passo wav "$B/captorio" wav 1 "$C/cattura.wav"
  python3 - "$C/cattura.wav" "$kByteFlusso" <<'PY'
import hashlib, struct, sys
dati = open(sys.argv[1], "rb").read()
quanti = int(sys.argv[2])
print("RIFF/WAVE:", dati[0:4] == b"RIFF" and dati[8:12] == b"WAVE")
pos = 12
while pos + 8 <= len(dati):
    nome, lung = dati[pos:pos + 4], struct.unpack("<I", dati[pos + 4:pos + 8])[0]
    corpo = dati[pos + 8:pos + 8 + lung]
    if nome == b"fmt ":
        print("fmt:", struct.unpack("<HHIIHH", corpo[:16]), "byte:", lung)
    elif nome == b"data":
        print("data: lunghezza nel file giusta:", lung == len(corpo))
        print("primi", quanti, "byte: sha256", hashlib.sha256(corpo[:quanti]).hexdigest())
    else:
        print("blocco", nome, lung)
    pos += 8 + lung + (lung & 1)
PY
}

# maschera <file>: what no run can repeat (see the top of this file).
maschera() {
  sed -E \
    -e "s|$C|<cartella>|g" -e "s|$B|<bin>|g" \
    -e 's/(frame catturati totali=)[0-9]+/\1N/' \
    -e 's/(callback=)[0-9]+ (frame=)[0-9]+/\1N \2N/' \
    -e 's/(frame=)[0-9]+ \([0-9.]+s\)/\1N (Ns)/' \
    -e 's/(picco=)[0-9.]+ (rms=)[0-9.]+/\1X \2X/' \
    "$1"
}

# esegui <side> <bin> <scenario>: one side of a scenario, in a subshell so
# that its folder and environment stay its own.
esegui() {
  local lato=$1 bin=$2 nome=$3
  local cartella=$lavoro/$lato/$nome
  mkdir -p "$cartella"
  (
    B=$bin C=$cartella
    export MAC_SIMULATO=$C/mac
    cd "$C" || exit 1
    : >"$C/codici"
    "scenario_$nome" >"$C/out.grezzo" 2>"$C/err.grezzo" </dev/null
    maschera "$C/out.grezzo" >"$C/out"
    maschera "$C/err.grezzo" >"$C/err"
  )
}

scenari=(instradino zittofono_elenco zittofono_autotest zittofono_sessione zittofono_ripristina
         vedettino_una_volta vedettino_autotest captorio_probe captorio_stream captorio_wav)
for s in "${scenari[@]}"; do
  esegui prima "$prima" "$s"
  esegui dopo "$dopo" "$s"
  diverso=0
  for f in out err codici; do
    if ! cmp -s "$lavoro/prima/$s/$f" "$lavoro/dopo/$s/$f"; then
      diverso=1
      diff -u --label "prima/$s/$f" --label "dopo/$s/$f" \
        "$lavoro/prima/$s/$f" "$lavoro/dopo/$s/$f" >>"$lavoro/$s.diff"
    fi
  done
  if [ "$diverso" -eq 0 ]; then
    printf 'uguale   %s\n' "$s"
  else
    printf 'DIVERSO  %s (%s)\n' "$s" "$lavoro/$s.diff"
    differenze=$((differenze + 1))
  fi
done

if [ "$differenze" -eq 0 ]; then
  rm -rf "$lavoro"
  echo "confronta_uscite: ${#scenari[@]} scenari, tutti uguali"
  exit 0
fi
echo "confronta_uscite: $differenze scenari su ${#scenari[@]} diversi; i file restano in $lavoro" >&2
exit 1
