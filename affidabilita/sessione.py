"""A running zittofono in normal mode, driven line by line, plus the fake Mac
file it reads. Used by the hostile-input and file/descriptor checks."""

import json
import os
import time

import comune


def dispositivo(uid, nome=None, **campi):
    d = dict(uid=uid, nome=nome or uid, vero=True, elementi=[0], muto=False,
             predefinito=False, inAscolto=False, presente=True, obbedisce=True)
    d.update(campi)
    if d.get("elementi") is None:
        d.pop("elementi", None)
    return d


def scrivi_mac(percorso, dispositivi):
    tmp = percorso + ".prova.tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(dispositivi, f, ensure_ascii=False)
    os.replace(tmp, percorso)


def leggi_mac(percorso):
    with open(percorso, "rb") as f:
        return {d["uid"]: d for d in json.loads(f.read().decode("utf-8"))}


class Guardia:
    """zittofono in normal mode. Every helper that waits polls with a
    timeout; nothing sleeps a fixed time."""

    def __init__(self, binario, file_mac, cartella, extra=(), env=None, cwd=None):
        argomenti = [binario, "--hal-finto", file_mac]
        if cartella is not None:
            argomenti += ["--diario", cartella]
        self.proc = comune.Processo(argomenti + list(extra), env=env, cwd=cwd)
        self.pid = self.proc.pid
        self.letti = 0

    def oggetti(self):
        testo = self.proc.righe()
        out = []
        for riga in testo.split(b"\n")[:-1]:
            try:
                out.append(json.loads(riga.decode("utf-8")))
            except ValueError:
                out.append({"illeggibile": riga[:200].decode("utf-8", "replace")})
        return out

    def aspetta(self, eventi, timeout=15, condizione=None):
        """The first line after those already consumed whose event is one of
        `eventi` (and which satisfies `condizione`); None on timeout."""
        scadenza = time.monotonic() + timeout
        while time.monotonic() < scadenza:
            righe = self.oggetti()
            for i in range(self.letti, len(righe)):
                o = righe[i]
                if o.get("evento") in eventi and (condizione is None or condizione(o)):
                    self.letti = i + 1
                    return o
            if self.proc.p.poll() is not None and len(righe) == len(self.oggetti()):
                return None
            self.proc.aspetta_righe(len(righe) + 1, min(0.2, max(0.0, scadenza - time.monotonic())))
        return None

    def avvio(self, timeout=20):
        return self.aspetta({"avvio"}, timeout)

    def comando(self, parola, eventi, timeout=15):
        self.letti = len(self.oggetti())
        if isinstance(parola, str):
            parola = parola.encode()
        self.proc.scrivi(parola + b"\n")
        return self.aspetta(eventi, timeout)

    def chiudi(self, timeout=20):
        self.proc.chiudi_stdin()
        return self.proc.fine(timeout)

    def controlla_uscita(self):
        """Faults of the output so far: lines that are not status objects,
        sanitizer reports."""
        _, guasti = comune.controlla_righe(self.proc.righe(), "zittofono")
        if comune.RE_SANITIZER.search(self.proc.err):
            guasti.append("sanitizer: " + self.proc.err.decode("utf-8", "replace")[-2000:])
        return guasti


class Esito:
    """Collects PASS/FAIL/SKIP lines of a table of cases."""

    def __init__(self):
        self.falliti = []
        self.passati = 0
        self.saltati = 0

    def caso(self, nome, guasti):
        if guasti:
            self.falliti.append(nome)
            print(f"FAIL {nome}")
            for g in guasti:
                print(f"     {g}")
        else:
            self.passati += 1
            print(f"ok   {nome}")

    def salta(self, nome, perche):
        self.saltati += 1
        print(f"SKIP {nome}: {perche}")

    def fine(self):
        print(f"{self.passati} passed, {len(self.falliti)} failed, {self.saltati} skipped")
        return 1 if self.falliti else 0
