#!/usr/bin/env python3
"""Files and descriptors of the programs:

  * journal files are created 0600 (whatever the umask, and even over a
    stray temporary file of mode 0666);
  * the temporary journal file is not opened through a symbolic link
    planted at its name (the link's target is neither written nor created);
  * every descriptor a running program holds, beyond 0-2, is close-on-exec
    (read from /proc/<pid>/fdinfo while the program works; zittofono's is
    sampled for a while, as its fake Mac file is opened on every round);
  * nothing is written outside the journal folder and the paths the user
    gave: HOME, the working folder and TMPDIR point at empty folders that
    must stay as they were (apart from the default journal folder).

captorio and vedettino are checked when their binaries and macsim are given
(they run on a shared simulated Mac made with macsim)."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comune  # noqa: E402
from sessione import Esito, Guardia, dispositivo, scrivi_mac  # noqa: E402

O_CLOEXEC = 0o2000000


def albero(cartella):
    """Every path under a folder, relative, with a trailing / for folders."""
    out = []
    for radice, cartelle, file in os.walk(cartella):
        rel = os.path.relpath(radice, cartella)
        for c in cartelle:
            out.append(os.path.normpath(os.path.join(rel, c)) + "/")
        for f in file:
            out.append(os.path.normpath(os.path.join(rel, f)))
    return sorted(out)


def descrittori_senza_cloexec(pid):
    """(fd, target, flags) of every descriptor beyond 0-2 without O_CLOEXEC."""
    cattivi = []
    try:
        fds = os.listdir(f"/proc/{pid}/fdinfo")
    except OSError:
        return cattivi
    for fd in fds:
        if int(fd) <= 2:
            continue
        try:
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                info = f.read()
            bersaglio = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue  # closed meanwhile
        flags = next((int(r.split()[1], 8) for r in info.splitlines()
                      if r.startswith("flags:")), None)
        if flags is not None and not flags & O_CLOEXEC:
            cattivi.append((int(fd), bersaglio, oct(flags)))
    return cattivi


def campiona_descrittori(pid, secondi):
    """Samples the descriptors for a while; returns the distinct faults and
    the number of distinct descriptors seen."""
    cattivi = {}
    visti = set()
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    visti.add((fd, os.readlink(f"/proc/{pid}/fd/{fd}")))
                except OSError:
                    pass
        except OSError:
            break
        for fd, bersaglio, flags in descrittori_senza_cloexec(pid):
            cattivi[bersaglio] = (fd, bersaglio, flags)
    return list(cattivi.values()), len(visti)


class Casi:
    def __init__(self, args, lavoro):
        self.args = args
        self.bin = os.path.abspath(args.zittofono)
        self.lavoro = lavoro
        self.n = 0

    def scena(self, virtuali=0):
        """Two microphones, plus `virtuali` virtual devices that only make
        the fake Mac file longer to read."""
        self.n += 1
        base = os.path.join(self.lavoro, f"caso-{self.n}")
        os.makedirs(base)
        file_mac = os.path.join(base, "mac.json")
        scrivi_mac(file_mac, [dispositivo("BuiltInMicrophoneDevice", "Microfono MacBook Air",
                                          predefinito=True), dispositivo("USB-1", "Mic USB 1")] +
                   [dispositivo(f"virt-{i}", f"Virtuale {i}", vero=False) for i in range(virtuali)])
        return base, file_mac, os.path.join(base, "diari")

    def permessi(self):
        """umask 000 and a stray temporary journal of mode 0666: the journal
        is still 0600."""
        guasti = []
        _, file_mac, cartella = self.scena()
        os.makedirs(cartella)
        vecchia = os.umask(0)
        try:
            g = Guardia(self.bin, file_mac, cartella)
        finally:
            os.umask(vecchia)
        if not g.avvio():
            return ["no avvio line"]
        stray = os.path.join(cartella, f".diario-{g.pid}.tmp")
        with open(stray, "w") as f:
            f.write("resto di un crash")
        os.chmod(stray, 0o666)
        o = g.comando("muta", {"mutato", "rifiutato"})
        if not o or o["evento"] != "mutato":
            guasti.append(f"muta: {o}")
        giornale = os.path.join(cartella, f"diario-{g.pid}.json")
        try:
            modo = os.stat(giornale).st_mode & 0o777
            if modo != 0o600:
                guasti.append(f"journal mode {oct(modo)}")
        except OSError as e:
            guasti.append(f"no journal: {e}")
        if os.path.exists(stray):
            guasti.append("temporary journal still there after the write")
        g.comando("riattiva", {"riattivato"})
        g.chiudi()
        return guasti + g.controlla_uscita()

    def collegamento(self):
        """A symbolic link planted at the temporary journal's name, to an
        existing file and to a missing one: the target is not touched, and
        no mute happens without a real journal."""
        guasti = []
        for caso in ("existing target", "dangling target"):
            base, file_mac, cartella = self.scena()
            os.makedirs(cartella)
            bersaglio = os.path.join(base, "bersaglio")
            if caso == "existing target":
                with open(bersaglio, "w") as f:
                    f.write("INTATTO\n")
                os.chmod(bersaglio, 0o644)
            g = Guardia(self.bin, file_mac, cartella)
            if not g.avvio():
                return ["no avvio line"]
            os.symlink(bersaglio, os.path.join(cartella, f".diario-{g.pid}.tmp"))
            o = g.comando("muta", {"mutato", "rifiutato"})
            if caso == "existing target":
                st = os.stat(bersaglio)
                if open(bersaglio).read() != "INTATTO\n" or st.st_mode & 0o777 != 0o644:
                    guasti.append(f"{caso}: the link was followed: target now "
                                  f"{open(bersaglio).read()[:80]!r}, mode {oct(st.st_mode & 0o777)}")
            elif os.path.lexists(bersaglio):
                guasti.append(f"{caso}: the link was followed: {bersaglio} was created")
            giornale = os.path.join(cartella, f"diario-{g.pid}.json")
            if o and o["evento"] == "mutato":
                if not os.path.isfile(giornale) or os.path.islink(giornale):
                    guasti.append(f"{caso}: muted, but the journal is not a regular file")
            elif not o:
                guasti.append(f"{caso}: no answer to muta")
            g.comando("riattiva", {"riattivato", "riattivazione-fallita"})
            g.chiudi()
            guasti += g.controlla_uscita()
        return guasti

    def cloexec_zittofono(self):
        """zittofono while muted, with a fake Mac big enough that its
        reading takes a while: every descriptor seen is close-on-exec."""
        _, file_mac, cartella = self.scena(virtuali=3000)
        g = Guardia(self.bin, file_mac, cartella)
        if not g.avvio(30):
            return ["no avvio line"]
        g.comando("muta", {"mutato", "rifiutato"}, 30)
        cattivi, visti = campiona_descrittori(g.pid, 2.0)
        g.comando("riattiva", {"riattivato", "riattivazione-fallita"}, 30)
        g.chiudi(30)
        guasti = [f"descriptor {fd} -> {b} flags {fl} without O_CLOEXEC" for fd, b, fl in cattivi]
        print(f"     zittofono: {visti} distinct descriptors sampled")
        return guasti + g.controlla_uscita()

    def niente_fuori_zittofono(self):
        """With HOME, the working folder and TMPDIR empty: the default
        journal folder is the only thing created (and its journal goes once
        unmuted); --elenco and a restore with nothing to do create nothing."""
        guasti = []
        base, file_mac, _ = self.scena()
        casa, cwd, tmp = (os.path.join(base, x) for x in ("casa", "cwd", "tmp"))
        for c in (casa, cwd, tmp):
            os.makedirs(c)
        env = dict(os.environ, HOME=casa, TMPDIR=tmp)
        for modo in (["--elenco"], ["--ripristina"]):
            r = subprocess.run([self.bin, "--hal-finto", file_mac] + modo, env=env, cwd=cwd,
                               capture_output=True, timeout=60)
            if r.returncode != 0:
                guasti.append(f"{modo}: exit {r.returncode}")
            for c in (casa, cwd, tmp):
                if albero(c):
                    guasti.append(f"{modo} created {albero(c)} in {c}")
        g = Guardia(self.bin, file_mac, None, env=env, cwd=cwd)
        if not g.avvio():
            return guasti + ["no avvio line"]
        o = g.comando("muta", {"mutato", "rifiutato"})
        if not o or o["evento"] != "mutato":
            guasti.append(f"muta: {o}")
        atteso = "Library/Application Support/Zimbrano devur/zittofono/"
        giornale = f"{atteso}diario-{g.pid}.json"
        if giornale not in albero(casa):
            guasti.append(f"journal not in the default folder: {albero(casa)}")
        g.comando("riattiva", {"riattivato"})
        g.chiudi()
        cartelle = ["Library/", "Library/Application Support/",
                    "Library/Application Support/Zimbrano devur/", atteso]
        if albero(casa) != cartelle:
            guasti.append(f"HOME holds {albero(casa)}")
        for c in (cwd, tmp):
            if albero(c):
                guasti.append(f"{c} holds {albero(c)}")
        if albero(os.path.dirname(file_mac)) != sorted(["casa/", "cwd/", "tmp/", "mac.json"]
                                                       + ["casa/" + x for x in cartelle]):
            guasti.append(f"fake Mac folder holds {albero(os.path.dirname(file_mac))}")
        return guasti + g.controlla_uscita()

    # ---- captorio and vedettino on the shared simulated Mac ----------------
    def mac_simulato(self, base):
        stato = os.path.join(base, "mac-simulato")
        r = subprocess.run([self.args.macsim, "-C", stato, "crea"], capture_output=True, text=True)
        return stato, r

    def altri_programmi(self, nome, argomenti, prepara, secondi=1.5, uscita_vuota_ok=False):
        """Runs one program with HOME/cwd/TMPDIR empty on the shared
        simulated Mac, samples its descriptors, and checks it wrote nothing
        outside the state folder."""
        guasti = []
        self.n += 1
        base = os.path.join(self.lavoro, f"caso-{self.n}")
        casa, cwd, tmp, stato = (os.path.join(base, x) for x in ("casa", "cwd", "tmp", "mac"))
        for c in (casa, cwd, tmp):
            os.makedirs(c)
        env = dict(os.environ, HOME=casa, TMPDIR=tmp, MAC_SIMULATO=stato)
        for passo in prepara:
            r = subprocess.run([self.args.macsim] + passo, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                return None, [f"macsim {passo}: {r.stderr.strip()}"]
        p = comune.Processo(argomenti, env=env, cwd=cwd)
        p.aspetta_righe(1, 10)
        cattivi, visti = campiona_descrittori(p.pid, secondi)
        print(f"     {nome}: {visti} distinct descriptors sampled")
        guasti += [f"descriptor {fd} -> {b} flags {fl} without O_CLOEXEC" for fd, b, fl in cattivi]
        p.p.terminate()
        p.fine(20)
        if comune.RE_SANITIZER.search(p.err):
            guasti.append("sanitizer: " + p.err.decode("utf-8", "replace")[-2000:])
        for c in (casa, cwd, tmp):
            if albero(c):
                guasti.append(f"{nome} created {albero(c)} in {c}")
        if not p.righe() and not uscita_vuota_ok:
            guasti.append(f"{nome} printed nothing; stderr {bytes(p.err)[-300:]!r}")
        return p, guasti


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zittofono", required=True)
    ap.add_argument("--captorio")
    ap.add_argument("--vedettino")
    ap.add_argument("--macsim")
    args = ap.parse_args()
    for nome in ("zittofono", "captorio", "vedettino", "macsim"):
        if getattr(args, nome):
            setattr(args, nome, os.path.abspath(getattr(args, nome)))
    lavoro = tempfile.mkdtemp(prefix="file-descrittori-")
    casi = Casi(args, lavoro)
    esito = Esito()
    tabella = [
        ("journal is 0600 under umask 000 and over a 0666 stray temporary file", casi.permessi),
        ("temporary journal is not opened through a planted symbolic link", casi.collegamento),
        ("zittofono descriptors are close-on-exec", casi.cloexec_zittofono),
        ("zittofono writes only its journal folder", casi.niente_fuori_zittofono),
    ]
    for nome, caso in tabella:
        try:
            guasti = caso()
        except Exception as e:
            guasti = [f"driver error: {type(e).__name__}: {e}"]
        esito.caso(nome, guasti)
    if args.macsim and args.vedettino:
        _, guasti = casi.altri_programmi(
            "vedettino", [args.vedettino],
            [["crea", "portatile"], ["avvia-zoom", "it"], ["permesso", "concesso"]])
        esito.caso("vedettino: descriptors close-on-exec, nothing written outside", guasti)
    if args.macsim and args.captorio:
        _, guasti = casi.altri_programmi(
            "captorio", [args.captorio, "stream"],
            [["crea", "portatile"], ["riproduci", "sinusoide", "440", "0.5"]])
        esito.caso("captorio stream: descriptors close-on-exec, nothing written outside", guasti)
    shutil.rmtree(lavoro, ignore_errors=True)
    return esito.fine()


if __name__ == "__main__":
    sys.exit(main())
