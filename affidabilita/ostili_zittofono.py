#!/usr/bin/env python3
"""Hostile inputs for the mute guard: huge and invalid lines on standard
input, a fake Mac of 10,000 devices, a journal folder that is a file, is
read-only or is full. Each case expects a clear error or the normal
behaviour, and that nothing is lost (no device left muted, no mute without a
journal). Cases needing mount(8) are skipped, with a message, where mounting
is not allowed."""

import argparse
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comune  # noqa: E402
from sessione import Esito, Guardia, dispositivo, leggi_mac, scrivi_mac  # noqa: E402

RIFIUTO_DIARIO = "non riesco a scrivere il diario della protezione: senza, non muto"
ERRORE_DIARIO = ("non riesco ad aggiornare il diario della protezione (cartella non "
                 "scrivibile o disco pieno): riprovo a ogni giro")
RIACCESO_DIARIO = "non riesco a scrivere il diario della protezione: microfono riacceso"
MEGA = 1 << 20


def diari(cartella):
    try:
        return sorted(n for n in os.listdir(cartella) if comune.RE_DIARIO.match(n))
    except OSError:
        return []


def muti(file_mac):
    return sorted(u for u, d in leggi_mac(file_mac).items() if d["muto"])


@contextlib.contextmanager
def tmpfs(cartella, opzioni):
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", opzioni, "tmpfs", cartella],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip())
    try:
        yield cartella
    finally:
        subprocess.run(["umount", "-l", cartella], capture_output=True)


def rimonta(cartella, modo):
    subprocess.run(["mount", "-o", f"remount,{modo}", cartella], check=True,
                   capture_output=True)


class Casi:
    def __init__(self, binario, lavoro):
        self.bin = binario
        self.lavoro = lavoro
        self.n = 0

    def scena(self, dispositivi=None):
        """A fresh fake Mac file and journal folder path."""
        self.n += 1
        base = os.path.join(self.lavoro, f"caso-{self.n}")
        os.makedirs(base)
        file_mac = os.path.join(base, "mac.json")
        scrivi_mac(file_mac, dispositivi or [
            dispositivo("BuiltInMicrophoneDevice", "Microfono MacBook Air", predefinito=True),
            dispositivo("USB", "Mic USB", elementi=[1, 2])])
        return base, file_mac, os.path.join(base, "diari")

    # ---- standard input ------------------------------------------------
    def stdin_ostile(self):
        """Lines of a megabyte, invalid UTF-8, NUL, CR: the guard keeps
        running and answers the next valid command each time."""
        _, file_mac, cartella = self.scena()
        g = Guardia(self.bin, file_mac, cartella)
        guasti = []
        if not g.avvio():
            return ["no avvio line"]
        # (name, line, may it mute?) A megabyte of blanks around "muta" is
        # beyond the reader's line limit: muting or not are both sound, going
        # on is what counts.
        tabella = [
            ("megabyte of x", b"x" * MEGA, False),
            ("megabyte of blanks around muta", b" " * MEGA + b"muta" + b" " * 16, True),
            ("invalid UTF-8", b"\xff\xfe\xc3\x28\xa0\xa1", False),
            ("muta with an invalid byte", b"mu\xffta", False),
            ("overlong slash", b"\xc0\xafmuta", False),
            ("NUL inside", b"muta\x00", False),
            ("lone surrogate", b"\xed\xa0\x80", False),
            ("two megabytes of invalid UTF-8",
             bytes([0x80 | (i % 64) for i in range(2 * MEGA)]), False),
        ]
        for nome, riga, puo_mutare in tabella:
            g.letti = len(g.oggetti())
            g.proc.scrivi(riga + b"\nstato\n")
            o = g.aspetta({"stato"}, 30)
            if o is None:
                guasti.append(f"{nome}: no answer to the 'stato' after it")
                continue
            if o["muto"] and not puo_mutare:
                guasti.append(f"{nome}: the line muted the microphones")
            if o["muto"]:
                g.comando("riattiva", {"riattivato"})
        o = g.comando(b"muta\r", {"mutato", "rifiutato"})
        if not o or o["evento"] != "mutato":
            guasti.append(f"'muta' with CR: {o}")
        o = g.comando(b"riattiva", {"riattivato"})
        if not o:
            guasti.append("riattiva after the hostile lines: no riattivato")
        # Many commands at once: one stato line each, all well formed.
        g.letti = len(g.oggetti())
        g.proc.scrivi(b"stato\n" * 2000)
        scadenza = time.monotonic() + 30
        while time.monotonic() < scadenza and \
                sum(1 for o in g.oggetti()[g.letti:] if o.get("evento") == "stato") < 2000:
            g.proc.aspetta_righe(len(g.oggetti()) + 1, 0.2)
        risposte = sum(1 for o in g.oggetti()[g.letti:] if o.get("evento") == "stato")
        if risposte != 2000:
            guasti.append(f"2000 stato lines sent at once: {risposte} answers")
        codice = g.chiudi()
        if codice != 0:
            guasti.append(f"exit code {codice} at end of input")
        if b"comando sconosciuto" not in g.proc.err:
            guasti.append("no 'comando sconosciuto' on standard error")
        guasti += g.controlla_uscita()
        if muti(file_mac):
            guasti.append(f"left muted: {muti(file_mac)}")
        return guasti

    def stdin_senza_fine_riga(self):
        """64 MB without a single newline, then end of input: the guard ends
        normally (one uscita line), without holding the whole line."""
        _, file_mac, cartella = self.scena()
        g = Guardia(self.bin, file_mac, cartella)
        if not g.avvio():
            return ["no avvio line"]
        blocco = b"z" * MEGA
        for _ in range(64):
            if not g.proc.scrivi(blocco):
                return ["standard input closed early"]
        rss = comune.rss_kb(g.pid)
        codice = g.chiudi()
        guasti = []
        if codice != 0:
            guasti.append(f"exit code {codice}")
        if not g.oggetti() or g.oggetti()[-1].get("evento") != "uscita":
            guasti.append("last line is not uscita")
        if rss is not None and rss > 48 * 1024:
            guasti.append(f"resident memory {rss} kB after 64 MB of one line")
        return guasti + g.controlla_uscita()

    # ---- fake Mac file ---------------------------------------------------
    def diecimila(self):
        """10,000 devices, three of them mutable microphones: muta mutes
        exactly those three, riattiva brings them back, no journal stays;
        the list mode prints all 10,000."""
        lista = [dispositivo("BuiltInMicrophoneDevice", "Microfono MacBook Air", predefinito=True),
                 dispositivo("USB-a", "Mic USB A"), dispositivo("USB-b", "Mic USB B")]
        lista += [dispositivo(f"virt-{i:05d}", f"Dispositivo virtuale {i}", vero=False)
                  for i in range(9997)]
        _, file_mac, cartella = self.scena(lista)
        guasti = []
        r = subprocess.run([self.bin, "--hal-finto", file_mac, "--elenco"],
                           capture_output=True, timeout=120)
        try:
            elenco = json.loads(r.stdout.decode("utf-8"))
            if len(elenco) != 10000 or r.returncode != 0:
                guasti.append(f"--elenco: {len(elenco)} devices, exit {r.returncode}")
        except ValueError as e:
            guasti.append(f"--elenco output is not JSON: {e}")
        g = Guardia(self.bin, file_mac, cartella)
        if not g.avvio(60):
            return guasti + ["no avvio line"]
        o = g.comando("muta", {"mutato", "rifiutato"}, 120)
        if not o or o["evento"] != "mutato" or len(o["dispositivi"]) != 3:
            guasti.append(f"muta: {o and {k: o[k] for k in ('evento', 'dettagli')} }")
        if muti(file_mac) != ["BuiltInMicrophoneDevice", "USB-a", "USB-b"]:
            guasti.append(f"muted after muta: {muti(file_mac)[:5]}")
        o = g.comando("riattiva", {"riattivato"}, 120)
        if not o:
            guasti.append("riattiva: no riattivato line")
        codice = g.chiudi(120)
        if codice != 0:
            guasti.append(f"exit code {codice}")
        if muti(file_mac) or diari(cartella):
            guasti.append(f"left: muted {muti(file_mac)[:5]}, journals {diari(cartella)}")
        return guasti + g.controlla_uscita()

    def mac_illeggibile(self):
        """A fake Mac file that turns unreadable (invalid UTF-8 in a name)
        while muted: the last good list stays in force, the guard says so on
        standard error and keeps its mute; once the file is good again,
        riattiva unmutes."""
        _, file_mac, cartella = self.scena()
        g = Guardia(self.bin, file_mac, cartella)
        guasti = []
        if not g.avvio():
            return ["no avvio line"]
        o = g.comando("muta", {"mutato", "rifiutato"})
        if not o or o["evento"] != "mutato":
            return [f"muta: {o}"]
        buono = open(file_mac, "rb").read()
        with open(file_mac + ".x", "wb") as f:
            f.write(buono.replace(b"Mic USB", b"Mic \xff\xfe USB"))
        os.replace(file_mac + ".x", file_mac)
        scadenza = time.monotonic() + 10
        while b"Mac finto illeggibile" not in g.proc.err and time.monotonic() < scadenza:
            g.proc.aspetta_righe(len(g.oggetti()) + 1, 0.1)
        if b"Mac finto illeggibile" not in g.proc.err:
            guasti.append("no 'Mac finto illeggibile' on standard error")
        o = g.comando("stato", {"stato"})
        if not o or not o["muto"]:
            guasti.append(f"mute dropped while the file was unreadable: {o}")
        with open(file_mac + ".x", "wb") as f:
            f.write(buono)
        os.replace(file_mac + ".x", file_mac)
        o = g.comando("riattiva", {"riattivato"})
        if not o:
            guasti.append("riattiva: no riattivato")
        if g.chiudi() != 0:
            guasti.append("exit code")
        if muti(file_mac) or diari(cartella):
            guasti.append(f"left: muted {muti(file_mac)}, journals {diari(cartella)}")
        return guasti + g.controlla_uscita()

    def nomi_strani(self):
        """Device names with quotes, backslash, newline, U+2028 and NUL:
        every line stays one JSON object, the journal round-trips them and
        a restore after a kill brings the devices back."""
        strani = ['a"b\\c\nd', "linea\u2028separatore", "nul\u0000dentro", "/percorso/",
                  "\u00ab\u00bb\U0001F3A4"]
        lista = [dispositivo(f"u{i}", n) for i, n in enumerate(strani)]
        _, file_mac, cartella = self.scena(lista)
        g = Guardia(self.bin, file_mac, cartella)
        guasti = []
        if not g.avvio():
            return ["no avvio line"]
        o = g.comando("muta", {"mutato", "rifiutato"})
        if not o or sorted(o["dispositivi"]) != sorted(strani):
            guasti.append(f"muta: {o}")
        nomi = diari(cartella)
        if len(nomi) != 1:
            return guasti + [f"journals: {nomi}"]
        voci = json.load(open(os.path.join(cartella, nomi[0]), encoding="utf-8"))["voci"]
        if sorted(v["nome"] for v in voci) != sorted(strani):
            guasti.append(f"journal names: {[v['nome'] for v in voci]}")
        g.proc.p.kill()
        g.proc.fine()
        guasti += g.controlla_uscita()
        r = subprocess.run([self.bin, "--hal-finto", file_mac, "--diario", cartella,
                            "--ripristina"], capture_output=True, timeout=60)
        _, g2 = comune.controlla_righe(r.stdout, "restore", extra=["adottate"])
        guasti += g2
        if r.returncode != 0 or muti(file_mac) or diari(cartella):
            guasti.append(f"restore: exit {r.returncode}, muted {muti(file_mac)}, "
                          f"journals {diari(cartella)}")
        return guasti

    # ---- journal folder ---------------------------------------------------
    def cartella_file(self):
        """The journal folder is a file (and, second run, a folder below a
        file): muta is refused with the journal error, nothing is muted."""
        guasti = []
        for sotto in ("", "sotto"):
            base, file_mac, _ = self.scena()
            cartella = os.path.join(base, "sono-un-file")
            with open(cartella, "w") as f:
                f.write("non una cartella\n")
            if sotto:
                cartella = os.path.join(cartella, sotto)
            guasti += [f"{sotto or 'file'}: {x}" for x in self.rifiuta_senza_diario(file_mac, cartella)]
            if open(os.path.join(base, "sono-un-file")).read() != "non una cartella\n":
                guasti.append("the file standing for the folder was changed")
        return guasti

    def rifiuta_senza_diario(self, file_mac, cartella, stderr_atteso=None):
        g = Guardia(self.bin, file_mac, cartella)
        guasti = []
        if not g.avvio():
            return ["no avvio line"]
        o = g.comando("muta", {"mutato", "rifiutato"})
        if not o or o["evento"] != "rifiutato" or o["dettagli"] != RIFIUTO_DIARIO:
            guasti.append(f"muta: {o and (o.get('evento'), o.get('dettagli'))}")
        elif o["errori"] != [ERRORE_DIARIO] or o["muto"]:
            guasti.append(f"status after the refusal: errori {o['errori']}, muto {o['muto']}")
        if muti(file_mac):
            guasti.append(f"muted without a journal: {muti(file_mac)}")
        if stderr_atteso and stderr_atteso.encode() not in g.proc.err:
            guasti.append(f"no {stderr_atteso!r} on standard error: {bytes(g.proc.err)[-300:]!r}")
        if g.chiudi() != 0:
            guasti.append("exit code")
        return guasti + g.controlla_uscita()

    def cartella_sola_lettura(self):
        """A read-only file system: muta is refused; a guard that muted
        before the folder turned read-only still unmutes on riattiva (the
        journal error shows, the old journal stays) and, once writable again,
        the next round clears the journal and the error."""
        base, file_mac, cartella = self.scena()
        os.makedirs(cartella)
        guasti = []
        with tmpfs(cartella, "size=64k,ro"):
            guasti += ["ro from the start: " + x for x in self.rifiuta_senza_diario(file_mac, cartella)]
        with tmpfs(cartella, "size=64k"):
            g = Guardia(self.bin, file_mac, cartella)
            if not g.avvio():
                return guasti + ["no avvio line"]
            o = g.comando("muta", {"mutato", "rifiutato"})
            if not o or o["evento"] != "mutato":
                return guasti + [f"muta on a writable folder: {o}"]
            rimonta(cartella, "ro")
            o = g.comando("riattiva", {"riattivato", "riattivazione-fallita"})
            if not o or o["evento"] != "riattivato" or o["errori"] != [ERRORE_DIARIO]:
                guasti.append(f"riattiva on ro: {o and (o['evento'], o['errori'])}")
            if muti(file_mac):
                guasti.append(f"still muted after riattiva on ro: {muti(file_mac)}")
            if len(diari(cartella)) != 1:
                guasti.append(f"the old journal should stay on ro: {diari(cartella)}")
            rimonta(cartella, "rw")
            o = g.aspetta({None}, 10, lambda o: o["errori"] == [])
            if o is None:
                guasti.append("journal error not cleared once writable")
            if diari(cartella):
                guasti.append(f"journal left once writable: {diari(cartella)}")
            # Muted, then ro, then a new microphone arrives: the round cannot
            # journal it, so it ends the protection and unmutes everything.
            o = g.comando("muta", {"mutato", "rifiutato"})
            if not o or o["evento"] != "mutato":
                guasti.append(f"second muta: {o}")
            rimonta(cartella, "ro")
            lista = list(leggi_mac(file_mac).values()) + [dispositivo("Nuovo", "Mic nuovo")]
            scrivi_mac(file_mac, lista)
            o = g.aspetta({"riacceso", "riattivazione-fallita"}, 10)
            if not o or o["dettagli"] != RIACCESO_DIARIO or o["muto"]:
                guasti.append(f"new device on ro: {o and (o['evento'], o['dettagli'])}")
            if muti(file_mac):
                guasti.append(f"muted after the protection ended: {muti(file_mac)}")
            rimonta(cartella, "rw")
            o = g.aspetta({None, "stato"}, 10, lambda o: o["errori"] == [])
            if o is None or diari(cartella):
                guasti.append(f"writable again: errori not cleared or journal left "
                              f"{diari(cartella)}")
            # A dead guard's journal on a read-only folder: the restore
            # unmutes, keeps the journal (it cannot delete it) and says so
            # through its exit code.
            with open(os.path.join(cartella, "diario-999999.json"), "w") as f:
                json.dump({"aggiornato": "2026-01-01T00:00:00Z", "pid": 999999, "voci": [
                    {"elementi": [0], "nome": "Microfono MacBook Air",
                     "uid": "BuiltInMicrophoneDevice"}]}, f)
            g.chiudi()
            guasti += g.controlla_uscita()
            lista = leggi_mac(file_mac)
            lista["BuiltInMicrophoneDevice"]["muto"] = True
            scrivi_mac(file_mac, list(lista.values()))
            rimonta(cartella, "ro")
            r = subprocess.run([self.bin, "--hal-finto", file_mac, "--diario", cartella,
                                "--ripristina"], capture_output=True, timeout=60)
            oggetti, g2 = comune.controlla_righe(r.stdout, "restore", extra=["adottate"])
            guasti += g2
            if r.returncode != 1 or not oggetti or oggetti[0]["errori"] != [ERRORE_DIARIO]:
                guasti.append(f"restore on ro: exit {r.returncode}, {oggetti}")
            if muti(file_mac):
                guasti.append(f"restore on ro left muted: {muti(file_mac)}")
            if diari(cartella) != ["diario-999999.json"]:
                guasti.append(f"restore on ro: journals {diari(cartella)}")
        return guasti

    def uscita_con_diario_da_riscrivere(self):
        """A journal write failed during riattiva (read-only folder), the
        folder is writable again, and the guard is told to end before its
        next round: the exit must not leave the stale journal behind (a later
        start would adopt it and unmute microphones the user may have muted
        since)."""
        base, file_mac, cartella = self.scena()
        os.makedirs(cartella)
        guasti = []
        with tmpfs(cartella, "size=64k"):
            g = Guardia(self.bin, file_mac, cartella)
            if not g.avvio():
                return ["no avvio line"]
            o = g.comando("muta", {"mutato", "rifiutato"})
            if not o or o["evento"] != "mutato":
                return [f"muta: {o}"]
            rimonta(cartella, "ro")
            o = g.comando("riattiva", {"riattivato", "riattivazione-fallita"})
            if not o or o["errori"] != [ERRORE_DIARIO]:
                guasti.append(f"riattiva on ro: {o and (o['evento'], o['errori'])}")
            rimonta(cartella, "rw")
            # End at once, before a round can retry the write.
            codice = g.chiudi()
            if codice != 0:
                guasti.append(f"exit code {codice}")
            if diari(cartella):
                guasti.append(f"stale journal left at exit: {diari(cartella)} although no "
                              f"device is muted ({muti(file_mac)}) and the folder is writable")
            guasti += g.controlla_uscita()
        return guasti

    def pid_riusato(self):
        """A journal left by a dead guard whose pid this process now has
        (pids are reused, after a reboot above all). Run in a new pid
        namespace, the restore is pid 1, and the stale journal is
        diario-1.json: it must be adopted like any other, never skipped as
        this process's own and then deleted with the device still muted."""
        base, file_mac, cartella = self.scena([
            dispositivo("B0", "Mic 0", muto=True), dispositivo("B1", "Mic 1", muto=True)])
        os.makedirs(cartella)
        for pid, uid, nome in ((1, "B0", "Mic 0"), (999999, "B1", "Mic 1")):
            with open(os.path.join(cartella, f"diario-{pid}.json"), "w") as f:
                json.dump({"aggiornato": "2026-01-01T00:00:00Z", "pid": pid, "voci": [
                    {"elementi": [0], "nome": nome, "uid": uid}]}, f)
        r = subprocess.run(["unshare", "--pid", "--fork", self.bin, "--hal-finto", file_mac,
                            "--diario", cartella, "--ripristina"], capture_output=True, timeout=60)
        guasti = []
        oggetti, g = comune.controlla_righe(r.stdout, "restore", extra=["adottate"])
        guasti += g
        if muti(file_mac):
            guasti.append(f"left muted: {muti(file_mac)}; journals now {diari(cartella)}; "
                          f"restore said adottate={oggetti[0].get('adottate') if oggetti else None}")
        if diari(cartella):
            guasti.append(f"journals left: {diari(cartella)}")
        return guasti

    def cartella_piena(self):
        """A full file system: muta is refused and leaves no temporary
        file; a guard muted before the disk filled still unmutes, and the
        journal goes (deleting needs no space)."""
        base, file_mac, cartella = self.scena()
        os.makedirs(cartella)
        guasti = []
        with tmpfs(cartella, "size=16k"):
            riempi(cartella)
            guasti += ["full: " + x for x in self.rifiuta_senza_diario(file_mac, cartella)]
            resto = sorted(set(os.listdir(cartella)) - {"riempitivo"})
            if resto:
                guasti.append(f"left in the full folder: {resto}")
            os.unlink(os.path.join(cartella, "riempitivo"))
            g = Guardia(self.bin, file_mac, cartella)
            if not g.avvio():
                return guasti + ["no avvio line"]
            o = g.comando("muta", {"mutato", "rifiutato"})
            if not o or o["evento"] != "mutato":
                return guasti + [f"muta with room: {o}"]
            riempi(cartella)
            o = g.comando("riattiva", {"riattivato", "riattivazione-fallita"})
            if not o or o["evento"] != "riattivato":
                guasti.append(f"riattiva on a full disk: {o and o['evento']}")
            if muti(file_mac) or diari(cartella):
                guasti.append(f"full disk: muted {muti(file_mac)}, journals {diari(cartella)}")
            g.chiudi()
            guasti += g.controlla_uscita()
        return guasti


def riempi(cartella):
    fd = os.open(os.path.join(cartella, "riempitivo"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        while os.write(fd, b"\0" * 512) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zittofono", required=True)
    ap.add_argument("--solo", default=None, help="run only the cases whose name contains this")
    args = ap.parse_args()
    lavoro = tempfile.mkdtemp(prefix="ostili-zittofono-")
    casi = Casi(os.path.abspath(args.zittofono), lavoro)
    esito = Esito()
    montare = comune.mount_permesso()
    tabella = [
        ("stdin: megabyte lines, invalid UTF-8, NUL, CR, 2000 commands", casi.stdin_ostile, False),
        ("stdin: 64 MB without a newline", casi.stdin_senza_fine_riga, False),
        ("fake Mac of 10,000 devices", casi.diecimila, False),
        ("fake Mac file turning unreadable", casi.mac_illeggibile, False),
        ("device names with quotes, newline, U+2028, NUL", casi.nomi_strani, False),
        ("journal folder is a file", casi.cartella_file, False),
        ("journal folder read-only (tmpfs ro)", casi.cartella_sola_lettura, True),
        ("journal folder full (tmpfs 16k)", casi.cartella_piena, True),
        ("exit while a journal rewrite is pending", casi.uscita_con_diario_da_riscrivere, True),
        ("stale journal with this process's pid (pid reuse)", casi.pid_riusato, "unshare"),
    ]
    for nome, caso, serve_mount in tabella:
        if args.solo and args.solo not in nome:
            continue
        if serve_mount == "unshare":
            if subprocess.run(["unshare", "--pid", "--fork", "true"],
                              capture_output=True).returncode != 0:
                esito.salta(nome, "a new pid namespace (unshare --pid) is not permitted here")
                continue
        elif serve_mount and not montare:
            esito.salta(nome, "mount of a tmpfs is not permitted here")
            continue
        inizio = time.monotonic()
        try:
            guasti = caso()
        except Exception as e:  # a driver fault must show as a failure, not a crash
            guasti = [f"driver error: {type(e).__name__}: {e}"]
        esito.caso(f"{nome} ({time.monotonic() - inizio:.1f} s)", guasti)
    shutil.rmtree(lavoro, ignore_errors=True)
    return esito.fine()


if __name__ == "__main__":
    sys.exit(main())
