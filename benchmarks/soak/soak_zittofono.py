#!/usr/bin/env python3
"""Soak of the mute guard: one command every 10 ms for a given time (10
minutes by default) on a fake Mac of three microphones, next to an idle
guard on its own fake Mac as the baseline run over the same time.

Reports: resident memory at the start (after a warm-up) and at the end, and
its peak, for both; CPU time used by both (the idle guard's is the baseline);
lines printed and any line that is not one JSON object with the status
members; journals left. Not a CI test."""

import argparse
import json
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "affidabilita"))
import comune  # noqa: E402
from sessione import dispositivo, scrivi_mac  # noqa: E402


def guardia(binario, base, nome):
    cartella = os.path.join(base, nome)
    os.makedirs(cartella)
    file_mac = os.path.join(cartella, "mac.json")
    scrivi_mac(file_mac, [
        dispositivo("BuiltInMicrophoneDevice", "Microfono MacBook Air", predefinito=True),
        dispositivo("USB", "Mic USB", elementi=[1, 2]),
        dispositivo("Zoom", "ZoomAudioDevice", vero=False)])
    p = comune.Processo([binario, "--hal-finto", file_mac, "--diario",
                         os.path.join(cartella, "diari")])
    return p, os.path.join(cartella, "diari")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zittofono", required=True)
    ap.add_argument("--secondi", type=float, default=600)
    ap.add_argument("--periodo-ms", type=float, default=10)
    ap.add_argument("--seme", type=int, default=1)
    args = ap.parse_args()
    rng = random.Random(args.seme)
    base = tempfile.mkdtemp(prefix="soak-zittofono-")
    carico, diari = guardia(os.path.abspath(args.zittofono), base, "carico")
    riposo, _ = guardia(os.path.abspath(args.zittofono), base, "riposo")
    for p in (carico, riposo):
        if not p.aspetta_righe(1, 30):
            print("no avvio line", file=sys.stderr)
            return 1
    parole = ["muta", "riattiva", "commuta", "stato", "riattiva-tutto", "riattiva-esterni",
              "", "sconosciuto"]
    inizio = time.monotonic()
    riscaldamento = min(10.0, args.secondi / 10)
    rss_inizio = None
    picco = {"carico": 0, "riposo": 0}
    campioni = []
    cpu0 = {}
    inviati = 0
    prossimo = inizio
    ultimo_campione = inizio
    while True:
        ora = time.monotonic()
        if ora - inizio >= args.secondi:
            break
        if rss_inizio is None and ora - inizio >= riscaldamento:
            rss_inizio = {"carico": comune.rss_kb(carico.pid), "riposo": comune.rss_kb(riposo.pid)}
            cpu0 = {"carico": comune.cpu_s(carico.pid), "riposo": comune.cpu_s(riposo.pid)}
            t_cpu0 = ora
        if ora - ultimo_campione >= 5:
            ultimo_campione = ora
            r = {"carico": comune.rss_kb(carico.pid), "riposo": comune.rss_kb(riposo.pid)}
            for k in r:
                picco[k] = max(picco[k], r[k])
            campioni.append((round(ora - inizio), r["carico"], r["riposo"]))
        parola = rng.choice(parole)
        if not carico.scrivi((parola + "\n").encode()):
            print("the guard stopped reading its input", file=sys.stderr)
            break
        inviati += 1
        prossimo += args.periodo_ms / 1000
        resto = prossimo - time.monotonic()
        if resto > 0:
            time.sleep(resto)
    ora = time.monotonic()
    rss_fine = {"carico": comune.rss_kb(carico.pid), "riposo": comune.rss_kb(riposo.pid)}
    cpu = {k: comune.cpu_s(p.pid) - cpu0[k] for k, p in (("carico", carico), ("riposo", riposo))}
    durata_cpu = ora - t_cpu0
    carico.scrivi(b"riattiva\n")
    codici = {k: (p.chiudi_stdin(), p.fine(60))[1] for k, p in (("carico", carico), ("riposo", riposo))}
    oggetti, guasti = comune.controlla_righe(carico.righe(), "load guard")
    _, guasti_r = comune.controlla_righe(riposo.righe(), "idle guard")
    eventi = {}
    for o in oggetti:
        eventi[o.get("evento")] = eventi.get(o.get("evento"), 0) + 1
    rimasti = os.listdir(diari) if os.path.isdir(diari) else []
    print(json.dumps({
        "seconds": round(ora - inizio, 1), "commands_sent": inviati,
        "lines_printed": len(oggetti), "events": {str(k): v for k, v in sorted(eventi.items(), key=str)},
        "malformed_lines": len(guasti) + len(guasti_r), "first_faults": (guasti + guasti_r)[:5],
        "rss_kb_start_load": rss_inizio["carico"], "rss_kb_end_load": rss_fine["carico"],
        "rss_kb_peak_load": picco["carico"],
        "rss_end_over_start_load": round(rss_fine["carico"] / rss_inizio["carico"], 3),
        "rss_kb_start_idle": rss_inizio["riposo"], "rss_kb_end_idle": rss_fine["riposo"],
        "rss_end_over_start_idle": round(rss_fine["riposo"] / rss_inizio["riposo"], 3),
        "cpu_s_load": round(cpu["carico"], 2), "cpu_s_idle": round(cpu["riposo"], 2),
        "cpu_fraction_load": round(cpu["carico"] / durata_cpu, 4),
        "cpu_load_over_idle": round(cpu["carico"] / cpu["riposo"], 1) if cpu["riposo"] else None,
        "exit_codes": codici, "journals_left": rimasti,
        "sanitizer_reports": bool(comune.RE_SANITIZER.search(carico.err)),
        "rss_samples_s_load_idle": campioni[:: max(1, len(campioni) // 12)],
    }, indent=1))
    return 0 if not guasti and not guasti_r and not rimasti else 1


if __name__ == "__main__":
    sys.exit(main())
