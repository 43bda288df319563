#!/usr/bin/env python3
"""Soak of the system audio capture: `captorio stream` for a given time (10
minutes by default) on a shared simulated Mac playing a sine wave, read by a
reader that pauses now and then (0.5 to 3 s, about every 15 s).

Reports: resident memory after a warm-up and at the end, and its peak; CPU
used in the first and in the last minute (the first minute is the baseline
of the ratio); bytes received against the bytes the announced rate would
give; whether the header is the one JSON line and every sample a finite
float within the played amplitude (a misaligned or corrupted stream shows
as out-of-range values); the overflow reports on standard error. Not a CI
test."""

import argparse
import array
import json
import math
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "affidabilita"))
import comune  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--captorio", required=True)
    ap.add_argument("--macsim", required=True)
    ap.add_argument("--secondi", type=float, default=600)
    ap.add_argument("--ampiezza", type=float, default=0.5)
    ap.add_argument("--seme", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seme)
    stato = tempfile.mkdtemp(prefix="soak-captorio-")
    env = dict(os.environ, MAC_SIMULATO=stato)
    for passo in (["crea", "portatile"], ["riproduci", "sinusoide", "440", str(args.ampiezza)]):
        r = subprocess.run([args.macsim] + passo, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            print(f"macsim {passo}: {r.stderr}", file=sys.stderr)
            return 1
    p = subprocess.Popen([args.captorio, "stream"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
    errore = bytearray()
    threading.Thread(target=lambda: errore.extend(p.stderr.read()), daemon=True).start()
    intestazione = p.stdout.readline()
    try:
        testa = json.loads(intestazione)
        canali, frequenza = testa["channels"], testa["sampleRate"]
    except (ValueError, KeyError) as e:
        print(f"bad header {intestazione!r}: {e}", file=sys.stderr)
        p.kill()
        return 1
    byte_frame = 4 * canali
    inizio = time.monotonic()
    ricevuti = 0
    resto = b""
    campioni = 0
    fuori = 0
    non_finiti = 0
    pause = []
    prossima_pausa = inizio + rng.uniform(5, 25)
    rss_inizio = cpu_inizio = None
    cpu_primo_minuto = None
    cpu_ultimo_inizio = None
    picco = 0
    ultimo_campione = inizio
    fd = p.stdout.fileno()
    while time.monotonic() - inizio < args.secondi:
        ora = time.monotonic()
        if rss_inizio is None and ora - inizio >= 10:
            rss_inizio, cpu_inizio = comune.rss_kb(p.pid), comune.cpu_s(p.pid)
        if cpu_primo_minuto is None and ora - inizio >= 70 and cpu_inizio is not None:
            cpu_primo_minuto = comune.cpu_s(p.pid) - cpu_inizio
        if ora - ultimo_campione >= 5:
            picco = max(picco, comune.rss_kb(p.pid))
            ultimo_campione = ora
        if ora - inizio >= args.secondi - 60 and cpu_ultimo_inizio is None:
            cpu_ultimo_inizio = comune.cpu_s(p.pid)
        if ora >= prossima_pausa:
            durata = rng.uniform(0.5, 3)
            pause.append(round(durata, 2))
            time.sleep(durata)
            prossima_pausa = time.monotonic() + rng.uniform(5, 25)
            continue
        blocco = os.read(fd, 1 << 16)
        if not blocco:
            break
        ricevuti += len(blocco)
        dati = resto + blocco
        intero = len(dati) - len(dati) % 4
        resto = dati[intero:]
        valori = array.array("f", dati[:intero])
        if sys.byteorder != "little":
            valori.byteswap()
        campioni += len(valori)
        for v in valori[:: 97]:  # a sample of the samples keeps the reader fast
            if not math.isfinite(v):
                non_finiti += 1
            elif abs(v) > args.ampiezza * 1.001:
                fuori += 1
    durata = time.monotonic() - inizio
    rss_fine = comune.rss_kb(p.pid)
    cpu_fine = comune.cpu_s(p.pid)
    cpu_ultimo = cpu_fine - cpu_ultimo_inizio if cpu_ultimo_inizio is not None else None
    p.send_signal(signal.SIGTERM)
    try:
        codice = p.wait(20)
    except subprocess.TimeoutExpired:
        p.kill()
        codice = None
    time.sleep(0.2)
    righe_err = bytes(errore).decode("utf-8", "replace").splitlines()
    overflow = [r for r in righe_err if "overflow ring" in r]
    atteso = frequenza * byte_frame * durata
    print(json.dumps({
        "seconds": round(durata, 1), "header": intestazione.decode("ascii", "replace").strip(),
        "bytes_received": ricevuti, "bytes_at_announced_rate": int(atteso),
        "received_over_expected": round(ricevuti / atteso, 4),
        "stream_is_whole_frames_so_far": ricevuti % byte_frame == 0,
        "samples_checked": campioni // 97, "samples_out_of_range": fuori,
        "samples_not_finite": non_finiti,
        "pauses_s": pause, "overflow_reports": len(overflow),
        "last_overflow_report": overflow[-1] if overflow else None,
        "rss_kb_start": rss_inizio, "rss_kb_end": rss_fine, "rss_kb_peak": picco,
        "rss_end_over_start": round(rss_fine / rss_inizio, 3) if rss_inizio else None,
        "cpu_s_total": round(cpu_fine, 2), "cpu_s_first_minute": cpu_primo_minuto,
        "cpu_s_last_minute": cpu_ultimo,
        "cpu_last_over_first_minute": round(cpu_ultimo / cpu_primo_minuto, 3)
        if cpu_ultimo and cpu_primo_minuto else None,
        "exit_code_after_sigterm": codice,
        "stderr_lines": len(righe_err), "stderr_tail": righe_err[-3:],
    }, indent=1))
    return 0 if codice == 0 and fuori == 0 and non_finiti == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
