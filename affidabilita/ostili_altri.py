#!/usr/bin/env python3
"""Hostile inputs for the judge and the capture, on a shared simulated Mac:

  * vedettino with a Zoom whose meeting window holds 100,000 tiles, one of
    them a megabyte of text, and a menu bar of 100,000 items: each reading
    still gives one well-formed line, in time;
  * `captorio wav` with absurd seconds (inf, nan, 1e30, -1, a huge integer,
    text): each run either records a consistent WAV file after Ctrl+C or ends
    with a clear exit code, and none allocates without bound.
"""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comune  # noqa: E402
from sessione import Esito  # noqa: E402

STATI_VEDETTINO = {"muto", "attivo", "sconosciuto", "zoom_assente", "permesso_mancante",
                   "lettura_lenta"}


def scrivi_stato(cartella, documento):
    os.makedirs(cartella, exist_ok=True)
    tmp = os.path.join(cartella, ".stato.prova.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(documento, f, ensure_ascii=False)
    os.replace(tmp, os.path.join(cartella, "stato.json"))


def zoom_ostile(n_schede, n_voci_menu, testo_grande):
    schede = [{"ruolo": "AXTabGroup", "descrizione": f"Partecipante {i}, Audio computer attivato"}
              for i in range(n_schede)]
    schede.insert(3, {"ruolo": "AXTabGroup", "descrizione": testo_grande})
    voci = [{"ruolo": "AXMenuBarItem", "titolo": f"Voce {i}"} for i in range(n_voci_menu)]
    voci.append({"ruolo": "AXMenuBarItem", "titolo": "Riunione", "figli": [
        {"ruolo": "AXMenu", "figli": [
            {"ruolo": "AXMenuItem", "titolo": "Disattiva audio", "abilitato": True}]}]})
    app = {"ruolo": "AXApplication", "titolo": "zoom.us",
           "barraMenu": {"ruolo": "AXMenuBar", "figli": voci},
           "finestre": [{"ruolo": "AXWindow", "titolo": "Riunione Zoom", "figli": schede}]}
    return {"ax": {"affidabile": True,
                   "applicazioni": [{"bundle": "us.zoom.xos", "pid": os.getpid(), "elemento": app}]}}


def riga_vedettino(riga):
    o = json.loads(riga.decode("utf-8"))
    if set(o) != {"fonte", "stato"} or o["stato"] not in STATI_VEDETTINO:
        raise ValueError(f"unexpected line {riga[:200]!r}")
    return o


class Casi:
    def __init__(self, args, lavoro):
        self.args = args
        self.lavoro = lavoro

    def vedettino_albero_enorme(self):
        guasti = []
        stato = os.path.join(self.lavoro, "mac-vedettino")
        grande = "x" * (1 << 20) + ", Audio computer disattivato"
        scrivi_stato(stato, zoom_ostile(100000, 100000, grande))
        env = dict(os.environ, MAC_SIMULATO=stato)
        inizio = time.monotonic()
        r = subprocess.run([self.args.vedettino, "--una-volta"], env=env, capture_output=True,
                           timeout=120)
        una_volta = time.monotonic() - inizio
        righe = r.stdout.splitlines()
        if r.returncode != 0 or len(righe) != 1:
            guasti.append(f"--una-volta: exit {r.returncode}, {len(righe)} lines")
        else:
            try:
                o = riga_vedettino(righe[0])
                if o["stato"] not in ("attivo", "lettura_lenta", "sconosciuto"):
                    guasti.append(f"--una-volta: verdict {o} with the menu saying live")
            except ValueError as e:
                guasti.append(f"--una-volta: {e}")
        if r.stderr:
            guasti.append(f"vedettino wrote on standard error: {r.stderr[:200]!r}")
        print(f"     vedettino --una-volta on 100,000 tiles and menu items: {una_volta:.2f} s")
        # Polling for a few seconds: every line well formed, a line about
        # every second (the heartbeat), memory bounded.
        p = comune.Processo([self.args.vedettino], env=env, stdin=False)
        p.aspetta_righe(4, 30)
        rss = comune.rss_kb(p.pid)
        p.p.terminate()
        p.fine(20)
        righe = p.righe().splitlines()
        if len(righe) < 2:
            guasti.append(f"polling printed {len(righe)} lines in 30 s")
        for riga in righe:
            try:
                riga_vedettino(riga)
            except ValueError as e:
                guasti.append(f"polling: {e}")
                break
        print(f"     vedettino polling: {len(righe)} lines, resident {rss} kB")
        if comune.RE_SANITIZER.search(p.err):
            guasti.append("sanitizer: " + p.err.decode("utf-8", "replace")[-2000:])
        return guasti

    def captorio_secondi_assurdi(self):
        guasti = []
        stato = os.path.join(self.lavoro, "mac-captorio")
        env = dict(os.environ, MAC_SIMULATO=stato)
        for passo in (["crea", "portatile"], ["riproduci", "sinusoide", "440", "0.5"]):
            r = subprocess.run([self.args.macsim] + passo, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                return [f"macsim {passo}: {r.stderr.strip()}"]
        for secondi in ["inf", "-inf", "nan", "1e30", "-1", "0", "99999999999999999999999",
                        "1e-300", "abc", "0x10", "1e308"]:
            file_wav = os.path.join(self.lavoro, f"prova-{len(guasti)}-{secondi}.wav")
            p = comune.Processo([self.args.captorio, "wav", secondi, file_wav], env=env, stdin=False)
            # Ctrl+C once the capture is running (its start message is on
            # standard error), or after 3 s.
            scadenza = time.monotonic() + 3
            while b"cattura wav avviata" not in p.err and p.p.poll() is None \
                    and time.monotonic() < scadenza:
                time.sleep(0.02)
            rss = comune.rss_kb(p.pid)
            time.sleep(0.3)
            if p.p.poll() is None:
                p.p.send_signal(signal.SIGINT)
            codice = p.fine(30)
            nome = f"wav {secondi}"
            if codice is None:
                guasti.append(f"{nome}: did not end after SIGINT")
                continue
            if comune.RE_SANITIZER.search(p.err):
                guasti.append(f"{nome}: sanitizer: " + p.err.decode("utf-8", "replace")[-1500:])
            if rss is not None and rss > 512 * 1024:
                guasti.append(f"{nome}: resident {rss} kB at start")
            if codice == 0:
                g = controlla_wav(file_wav)
                if g:
                    guasti.append(f"{nome}: {g}")
            elif codice not in (1, 13):
                guasti.append(f"{nome}: exit {codice}: {bytes(p.err)[-300:]!r}")
            print(f"     captorio wav {secondi}: exit {codice}, resident at start {rss} kB")
        return guasti


def controlla_wav(percorso):
    try:
        dati = open(percorso, "rb").read()
    except OSError as e:
        return f"no file ({e})"
    if len(dati) < 58 or dati[:4] != b"RIFF" or dati[8:16] != b"WAVEfmt ":
        return f"not a WAV header: {dati[:16]!r}"
    riff, = struct.unpack_from("<I", dati, 4)
    tag, canali, frequenza = struct.unpack_from("<HHI", dati, 20)
    frame, = struct.unpack_from("<I", dati, 46)
    dimensione, = struct.unpack_from("<I", dati, 54)
    if tag != 3 or dati[50:54] != b"data" or dati[38:42] != b"fact":
        return "format chunk or data chunk misplaced"
    if dimensione != frame * canali * 4 or riff != dimensione + 50 or len(dati) != 58 + dimensione:
        return (f"sizes disagree: riff {riff}, frames {frame}, channels {canali}, data "
                f"{dimensione}, file {len(dati)}")
    if frame == 0:
        return "no frames"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--vedettino")
    ap.add_argument("--captorio")
    ap.add_argument("--macsim")
    args = ap.parse_args()
    lavoro = tempfile.mkdtemp(prefix="ostili-altri-")
    casi = Casi(args, lavoro)
    esito = Esito()
    if args.vedettino:
        esito.caso("vedettino: 100,000 tiles, a megabyte tile, 100,000 menu items",
                   casi.vedettino_albero_enorme())
    else:
        esito.salta("vedettino", "no binary given")
    if args.captorio and args.macsim:
        esito.caso("captorio wav with absurd seconds", casi.captorio_secondi_assurdi())
    else:
        esito.salta("captorio", "no binary given")
    shutil.rmtree(lavoro, ignore_errors=True)
    return esito.fine()


if __name__ == "__main__":
    sys.exit(main())
