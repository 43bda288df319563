#!/usr/bin/env python3
"""Crash torture of the mute guard.

Each trial runs the real zittofono on a fake Mac file and a journal folder,
sends it random command words, changes the fake hardware under it, and kills
it (mostly with SIGKILL) at a random instant; then, with every device plugged
in and obeying again, it runs a restore or a normal start. After every trial:

  * every device reads unmuted, except those this driver muted from outside
    and did not unmute since (the guard never unmutes what is not its own,
    and never leaves its own muted);
  * no journal file is left;
  * every journal file seen while polling the folder was complete, decodable
    and mode 0600;
  * every line the programs printed is one JSON object with the status
    members; no sanitizer report on standard error.

Ownership of an outside mute. The guard journals a device when it reads it
unmuted and mutes it afterwards; a device muted from outside between that
reading and the guard's command is legitimately the guard's. So an outside
mute counts as "ours" (must survive) only when the guard cannot be claiming
the device: the process is dead and no journal names the device, or the
device has been unplugged for a while, no journal or temporary journal names
it, and no command that unmutes outside mutes ("riattiva-tutto",
"riattiva-esterni", "commuta" once a device may be blocked) was sent to this
process. Other outside mutes are "either" (not checked).

Lost updates. The fake Mac is one file that both the guard and this driver
rewrite. The driver changes it only while the guard is stopped (SIGSTOP), so
it never overwrites a change of the guard's; and a record that the guard
never shows (presente false) carries a version number, so a save of the
guard's that was based on an older version is noticed and the driver's lost
changes are applied again on top of the guard's.
"""

import argparse
import copy
import json
import os
import random
import shutil
import signal
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comune  # noqa: E402

UID_VERSIONE = "~versione-del-driver"
GAP_ASSENZA = 1.0  # seconds a device must be unplugged before an owned outside mute

# The device set of a trial is drawn from these; names carry quotes, a slash
# and guillemets so the JSON writer is exercised too.
CATALOGO = [
    dict(uid="BuiltInMicrophoneDevice", nome="Microfono MacBook Air", vero=True,
         elementi=[0], predefinito=True),
    dict(uid="USB-1", nome="Mic USB", vero=True, elementi=[1, 2]),
    dict(uid="USB-2", nome='Mic "Studio" /2', vero=True, elementi=[0]),
    dict(uid="BT-3", nome="Microfono «Cuffie» è", vero=True, elementi=[0]),
    dict(uid="AirPods", nome="AirPods di Elvio", vero=True, elementi=None),
    dict(uid="ZoomAudioDevice", nome="ZoomAudioDevice", vero=False, elementi=[0]),
    dict(uid="Ignoto-7", nome="Ingresso sconosciuto", vero=True, elementi=[0], ignoto=True),
]


def record(base, **cambi):
    d = dict(uid=base["uid"], nome=base["nome"], vero=base["vero"], muto=False,
             predefinito=base.get("predefinito", False), inAscolto=False,
             presente=True, obbedisce=True)
    if base.get("elementi") is not None:
        d["elementi"] = list(base["elementi"])
    if base.get("ignoto") is not None:
        d["ignoto"] = base["ignoto"]
    d.update(cambi)
    return d


class MacFinto:
    """The fake Mac file as the driver sees it, with lost-update repair."""

    def __init__(self, percorso):
        self.percorso = percorso
        self.versione = 0
        # version -> the driver's own changes in that write: uid -> {field: value}
        self.cambi = {}
        self.ultima_lettura = []  # the list the driver's next write starts from
        self.aggiornamenti_persi = 0

    def scrivi(self, dispositivi):
        self.versione += 1
        # Only what the driver itself changed since its last read: the rest
        # of the list may hold the guard's intermediate states.
        base = {d["uid"]: d for d in self.ultima_lettura}
        cambi = {}
        for d in dispositivi:
            prima = base.get(d["uid"], {})
            diversi = {k: v for k, v in d.items() if prima.get(k, None) != v}
            if diversi:
                cambi[d["uid"]] = copy.deepcopy(diversi)
        self.cambi[self.versione] = cambi
        self.ultima_lettura = copy.deepcopy(dispositivi)
        tutti = dispositivi + [record(dict(uid=UID_VERSIONE, nome=str(self.versione),
                                           vero=False, elementi=None), presente=False)]
        tmp = self.percorso + ".driver.tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(tutti, f, ensure_ascii=False, indent=1)
        os.replace(tmp, self.percorso)

    def leggi_grezzo(self):
        with open(self.percorso, "rb") as f:
            tutti = json.loads(f.read().decode("utf-8"))
        versione = None
        dispositivi = []
        for d in tutti:
            if d["uid"] == UID_VERSIONE:
                versione = int(d["nome"])
            else:
                dispositivi.append(d)
        return versione, dispositivi

    def allinea(self):
        """Only while no guard can write. Returns the current device list,
        after re-applying any change of ours that a stale save of the guard's
        undid. The guard's own changes (mute states) are kept: its save came
        after our write, as on real hardware the later command wins."""
        versione, letti = self.leggi_grezzo()
        if versione == self.versione:
            self.ultima_lettura = copy.deepcopy(letti)
            return letti
        if versione is None or not (0 < versione < self.versione):
            raise RuntimeError(f"fake Mac file lost the version record ({versione})")
        # A stale save of the guard undid writes of ours: keep what the guard
        # saved and apply again only the driver's own changes made since.
        self.aggiornamenti_persi += 1
        nuovi = copy.deepcopy(letti)
        per_uid = {d["uid"]: d for d in nuovi}
        for v in range(versione + 1, self.versione + 1):
            for uid, campi in self.cambi.get(v, {}).items():
                if uid in per_uid:
                    per_uid[uid].update(copy.deepcopy(campi))
        self.ultima_lettura = copy.deepcopy(nuovi)
        self.scrivi(nuovi)
        return nuovi


class Sorvegliante(threading.Thread):
    """Polls the journal folder and checks every journal file it sees."""

    def __init__(self, cartella):
        super().__init__(daemon=True)
        self.cartella = cartella
        self.guasti = []
        self.visti = 0
        self.temporanei = set()
        self.altri = set()
        self._basta = threading.Event()

    def run(self):
        while not self._basta.is_set():
            self.giro()
            time.sleep(0.001)
        self.giro()

    def giro(self):
        try:
            nomi = os.listdir(self.cartella)
        except OSError:
            return
        for nome in nomi:
            if comune.RE_DIARIO.match(nome):
                self.visti += 1
                g = comune.controlla_diario(os.path.join(self.cartella, nome), nome)
                if g:
                    self.guasti.append(g)
            elif comune.RE_TEMP_DIARIO.match(nome):
                self.temporanei.add(nome)
            else:
                self.altri.add(nome)

    def basta(self):
        self._basta.set()
        self.join()


def verifica_finale(dispositivi, proprieta, diari_rimasti):
    """The end-of-trial invariants. `proprieta` maps a uid to "libero" (must
    read unmuted), "nostro" (muted from outside by the driver: must still
    read muted) or "incerto" (either)."""
    guasti = []
    for d in dispositivi:
        uid = d["uid"]
        p = proprieta.get(uid, "libero")
        if p == "libero" and d["muto"]:
            guasti.append(f"{uid} left muted (the guard's own or never muted by the driver)")
        elif p == "nostro" and not d["muto"]:
            guasti.append(f"{uid} unmuted, but the driver muted it from outside")
    if diari_rimasti:
        guasti.append(f"journal files left: {sorted(diari_rimasti)}")
    return guasti


class Tortura:
    def __init__(self, bin_zittofono, cartella_lavoro, seme, corto, registro):
        self.bin = bin_zittofono
        self.lavoro = cartella_lavoro
        self.rng = random.Random(seme)
        self.corto = corto
        self.registro = registro
        self.prove = 0
        self.uccisioni = 0
        self.uccisioni_dopo_muta = 0
        self.terminazioni = 0
        self.temporanei_orfani = 0
        self.violazioni = []
        self.righe = 0
        self.comandi = 0
        self.cambi_hw = 0
        self.muti_esterni_nostri = 0
        self.adozioni = 0
        self.persi = 0

    # ---- one trial -------------------------------------------------------
    def prova(self, n):
        rng = self.rng
        cartella = os.path.join(self.lavoro, f"diari-{n % 4}")
        if os.path.isdir(cartella):
            shutil.rmtree(cartella)
        os.makedirs(cartella)
        file_mac = os.path.join(self.lavoro, "mac.json")
        mac = MacFinto(file_mac)
        scelti = [CATALOGO[0]] + [c for c in CATALOGO[1:] if rng.random() < 0.6]
        dispositivi = []
        proprieta = {}  # uid -> "libero" | "nostro" | "incerto"
        for c in scelti:
            d = record(c)
            if c.get("elementi") is not None and rng.random() < 0.15:
                d["muto"] = True  # muted from outside before the guard starts
                proprieta[c["uid"]] = "nostro"
            else:
                proprieta[c["uid"]] = "libero"
            if rng.random() < 0.1:
                d["presente"] = False
            dispositivi.append(d)
        mac.scrivi(dispositivi)
        assente_da = {d["uid"]: (-1e9 if not d["presente"] else None) for d in dispositivi}
        guasti = []
        sorvegliante = Sorvegliante(cartella)
        sorvegliante.start()

        guardia = comune.Processo([self.bin, "--hal-finto", file_mac, "--diario", cartella])
        inizio = time.monotonic()
        durata = rng.uniform(0.02, 0.15) if self.corto else rng.uniform(0.02, 1.2)
        rilascio = False  # a command that unmutes outside mutes was sent
        forse_bloccati = False
        ucciso_dopo_muta = False

        def cambia_hardware(vivo):
            nonlocal forse_bloccati
            if vivo:
                guardia.ferma()
            try:
                attuali = mac.allinea()
                d = rng.choice(attuali)
                uid = d["uid"]
                azione = rng.choice(["spina", "spina", "fuori-riattiva", "fuori-muta",
                                     "obbedisce", "uso", "predefinito"])
                if azione == "spina":
                    d["presente"] = not d["presente"]
                    if not d["presente"]:
                        forse_bloccati = True
                        assente_da[uid] = time.monotonic()
                    else:
                        assente_da[uid] = None
                elif azione == "fuori-riattiva" and d["muto"]:
                    d["muto"] = False
                    proprieta[uid] = "libero"
                elif azione == "fuori-muta" and not d["muto"] and "elementi" in d:
                    d["muto"] = True
                    nominati = set()
                    for nome in os.listdir(cartella):
                        if comune.RE_DIARIO.match(nome) or comune.RE_TEMP_DIARIO.match(nome):
                            nominati |= comune.uid_nel_diario(os.path.join(cartella, nome))
                    if vivo:
                        sicuro = uid not in nominati and not rilascio and not d["presente"] \
                            and assente_da[uid] is not None \
                            and time.monotonic() - assente_da[uid] >= GAP_ASSENZA
                    else:
                        # Nobody runs: only a journal can make it the guard's.
                        sicuro = uid not in nominati
                    if not d["vero"] and not d.get("ignoto"):
                        sicuro = uid not in nominati  # never the guard's to touch
                    proprieta[uid] = "nostro" if sicuro else "incerto"
                    if sicuro:
                        self.muti_esterni_nostri += 1
                elif azione == "obbedisce":
                    d["obbedisce"] = not d["obbedisce"]
                    forse_bloccati = True
                elif azione == "uso":
                    d["inAscolto"] = not d["inAscolto"]
                    if rng.random() < 0.5:
                        d["inAscoltoDaAltri"] = rng.random() < 0.5
                elif azione == "predefinito":
                    d["predefinito"] = not d["predefinito"]
                mac.scrivi(attuali)
                self.cambi_hw += 1
            finally:
                if vivo:
                    guardia.riprendi()

        parole = ["muta", "muta", "muta", "riattiva", "riattiva", "commuta", "commuta",
                  "riattiva-tutto", "riattiva-esterni", "stato", "", "  muta  ", "Muta",
                  "sconosciuto"]
        while time.monotonic() - inizio < durata:
            r = rng.random()
            if r < 0.45:
                parola = rng.choice(parole)
                if parola in ("riattiva-tutto", "riattiva-esterni") or (
                        parola == "commuta" and forse_bloccati):
                    rilascio = True
                    for uid, p in proprieta.items():
                        cat = next(c for c in CATALOGO if c["uid"] == uid)
                        if p == "nostro" and (cat["vero"] or cat.get("ignoto")):
                            proprieta[uid] = "incerto"
                guardia.scrivi((parola + "\n").encode())
                self.comandi += 1
                if parola.strip() == "muta" and rng.random() < 0.15:
                    # Aim the kill at the journal write and the mute commands.
                    time.sleep(rng.uniform(0, 0.012))
                    ucciso_dopo_muta = True
                    break
            elif r < 0.8:
                cambia_hardware(True)
            time.sleep(rng.uniform(0, 0.02 if self.corto else 0.04))

        # The end of the process: mostly a SIGKILL at this random instant.
        fine = rng.random()
        if fine >= 0.85 and not ucciso_dopo_muta:
            # An orderly end needs the signal handlers, installed after the
            # "avvio" line and before the first command is served: wait for
            # the answer to one.
            risposte = guardia.conta(b'"evento":"stato"')
            guardia.scrivi(b"stato\n")
            guardia.aspetta_testo(b'"evento":"stato"', 20, risposte + 1)
        if fine < 0.85 or ucciso_dopo_muta:
            os.kill(guardia.pid, signal.SIGKILL)
            codice = guardia.fine()
            self.uccisioni += 1
            self.uccisioni_dopo_muta += ucciso_dopo_muta
            if codice != -signal.SIGKILL:
                guasti.append(f"killed guard ended with {codice}")
        else:
            if fine < 0.93:
                os.kill(guardia.pid, signal.SIGTERM)
                motivo = "segnale 15"
            else:
                guardia.chiudi_stdin()
                motivo = "stdin chiuso: l'app è uscita"
            codice = guardia.fine()
            self.terminazioni += 1
            if codice != 0:
                guasti.append(f"guard asked to end ({motivo}) exited with {codice}")
            oggetti, _ = comune.controlla_righe(guardia.righe(), "guard")
            if not oggetti or oggetti[-1].get("evento") != "uscita" or \
                    not oggetti[-1].get("dettagli", "").startswith(motivo):
                guasti.append(f"guard asked to end ({motivo}): last line is not its exit line: "
                              f"{oggetti[-1] if oggetti else None}")
        _, g = comune.controlla_righe(guardia.righe(), "guard")
        guasti += g
        self.righe += guardia.righe().count(b"\n")
        if comune.RE_SANITIZER.search(guardia.err):
            guasti.append("guard stderr: " + guardia.err.decode("utf-8", "replace")[-3000:])
        if os.path.exists(os.path.join(cartella, f".diario-{guardia.pid}.tmp")):
            self.temporanei_orfani += 1

        # While no guard runs: a few more changes, outside mutes included.
        for _ in range(rng.randrange(3)):
            cambia_hardware(False)

        # Everything plugged in and obeying again, then a restore.
        attuali = mac.allinea()
        for d in attuali:
            d["presente"] = True
            d["obbedisce"] = True
        mac.scrivi(attuali)
        tipo = rng.choice(["ripristina", "ripristina", "forza", "esterni", "avvio", "avvio"])
        if tipo == "esterni":
            for uid, p in proprieta.items():
                cat = next(c for c in CATALOGO if c["uid"] == uid)
                if p == "nostro" and (cat["vero"] or cat.get("ignoto")):
                    proprieta[uid] = "incerto"
        guasti += self.ripristino(tipo, file_mac, cartella)

        sorvegliante.basta()
        guasti += sorvegliante.guasti
        self.persi += mac.aggiornamenti_persi

        # The invariants.
        finali = mac.allinea()
        restanti = [x for x in os.listdir(cartella) if comune.RE_DIARIO.match(x)]
        guasti += verifica_finale(finali, proprieta, restanti)
        self.prove += 1
        if guasti:
            self.violazioni.append((n, guasti))
            print(f"trial {n}: VIOLATION", file=self.registro)
            for g in guasti:
                print("   ", g, file=self.registro)
            # Keep the evidence.
            prova_dir = os.path.join(self.lavoro, f"violazione-{n}")
            shutil.copytree(cartella, os.path.join(prova_dir, "diari"), dirs_exist_ok=True)
            shutil.copy(file_mac, prova_dir)
            with open(os.path.join(prova_dir, "guardia.out"), "wb") as f:
                f.write(guardia.righe())
            with open(os.path.join(prova_dir, "guardia.err"), "wb") as f:
                f.write(bytes(guardia.err))

    def ripristino(self, tipo, file_mac, cartella):
        guasti = []
        base = [self.bin, "--hal-finto", file_mac, "--diario", cartella]
        if tipo in ("ripristina", "forza", "esterni"):
            extra = {"ripristina": [], "forza": ["--forza"], "esterni": ["--esterni"]}[tipo]
            p = comune.Processo(base + ["--ripristina"] + extra, stdin=False)
            codice = p.fine()
            oggetti, g = comune.controlla_righe(p.righe(), f"restore({tipo})", extra=["adottate"])
            guasti += g
            if codice != 0:
                guasti.append(f"restore({tipo}) exited {codice}: {p.righe()[-400:]!r} "
                              f"{bytes(p.err)[-400:]!r}")
            if len(oggetti) != 1 or oggetti[0].get("evento") != "ripristino":
                guasti.append(f"restore({tipo}) printed {len(oggetti)} lines")
            elif oggetti[0].get("adottate", 0) > 0:
                self.adozioni += 1
        else:
            p = comune.Processo(base)
            if not p.aspetta_righe(1, 20):
                guasti.append("normal start printed no line")
            p.chiudi_stdin()
            codice = p.fine()
            oggetti, g = comune.controlla_righe(p.righe(), "start")
            guasti += g
            if codice != 0:
                guasti.append(f"normal start exited {codice}")
            if not oggetti or oggetti[0].get("evento") != "avvio":
                guasti.append("normal start: first line is not avvio")
            elif oggetti[0].get("dettagli"):
                self.adozioni += 1
            if not oggetti or oggetti[-1].get("evento") != "uscita":
                guasti.append("normal start: last line is not uscita")
        if comune.RE_SANITIZER.search(p.err):
            guasti.append("restore stderr: " + p.err.decode("utf-8", "replace")[-3000:])
        if os.path.exists(os.path.join(cartella, f".diario-{p.pid}.tmp")):
            guasti.append(f"restore left its temporary journal .diario-{p.pid}.tmp")
        self.righe += p.righe().count(b"\n")
        return guasti


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zittofono", required=True, help="path of the zittofono binary")
    ap.add_argument("--prove", type=int, default=100, help="number of trials")
    ap.add_argument("--seme", type=int, default=None, help="random seed (default: random)")
    ap.add_argument("--corto", action="store_true", help="short trials (CI)")
    ap.add_argument("--cartella", default=None, help="work folder (default: a temp folder)")
    args = ap.parse_args()
    seme = args.seme if args.seme is not None else random.SystemRandom().randrange(2**31)
    print(f"seed {seme}, {args.prove} trials", flush=True)
    lavoro = args.cartella or tempfile.mkdtemp(prefix="tortura-zittofono-")
    os.makedirs(lavoro, exist_ok=True)
    t = Tortura(os.path.abspath(args.zittofono), lavoro, seme, args.corto, sys.stdout)
    inizio = time.monotonic()
    for n in range(args.prove):
        t.prova(n)
        if args.prove >= 500 and (n + 1) % 500 == 0:
            print(f"... {n + 1} trials, {len(t.violazioni)} with violations", flush=True)
    durata = time.monotonic() - inizio
    print(f"trials {t.prove}, SIGKILLs {t.uccisioni} ({t.uccisioni_dopo_muta} within 12 ms "
          f"of a muta), orderly ends {t.terminazioni}, commands {t.comandi}, "
          f"hardware changes {t.cambi_hw}, owned outside mutes {t.muti_esterni_nostri}, "
          f"restores that adopted {t.adozioni}, kills that left a temporary journal "
          f"{t.temporanei_orfani}, lost fake-Mac updates repaired "
          f"{t.persi}, lines checked {t.righe}, "
          f"trials with violations {len(t.violazioni)}, {durata:.1f} s")
    if not args.cartella and not t.violazioni:
        shutil.rmtree(lavoro, ignore_errors=True)
    elif t.violazioni:
        print(f"evidence kept in {lavoro}")
    return 1 if t.violazioni else 0


if __name__ == "__main__":
    sys.exit(main())
