"""Helpers shared by the reliability drivers: process control, output checks,
journal checks. Python standard library only."""

import json
import os
import re
import signal
import subprocess
import threading
import time

# Members every status line of the mute guard carries.
MEMBRI_STATO = {
    "accesi_in_uso", "bloccati", "bloccati_in_uso", "disponibile", "dispositivi",
    "errori", "esterni", "motivo", "muto", "pendenti",
}
EVENTI = {
    None, "avvio", "mutato", "rifiutato", "riattivato", "riattivazione-fallita",
    "pendente", "esterni-riattivati", "stato", "riacceso", "uscita", "ripristino",
}
# Messages the sanitizers print when they catch something.
RE_SANITIZER = re.compile(
    rb"ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:|"
    rb"SUMMARY: \w+Sanitizer")
RE_DIARIO = re.compile(r"^diario-(-?\d+)\.json$")
RE_TEMP_DIARIO = re.compile(r"^\.diario-(-?\d+)\.tmp$")


class Processo:
    """A child with piped standard streams whose output is collected by
    threads, so that a full pipe never blocks it."""

    def __init__(self, argomenti, env=None, cwd=None, stdin=True):
        self.argomenti = argomenti
        self.p = subprocess.Popen(
            argomenti, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd)
        self.pid = self.p.pid
        self.out = bytearray()
        self.err = bytearray()
        self._cond = threading.Condition()
        self._t = [
            threading.Thread(target=self._raccogli, args=(self.p.stdout, self.out), daemon=True),
            threading.Thread(target=self._raccogli, args=(self.p.stderr, self.err), daemon=True),
        ]
        for t in self._t:
            t.start()

    def _raccogli(self, flusso, dove):
        while True:
            try:
                blocco = os.read(flusso.fileno(), 65536)
            except OSError:
                break
            if not blocco:
                break
            with self._cond:
                dove.extend(blocco)
                self._cond.notify_all()

    def scrivi(self, dati):
        """Writes to standard input; False once the child stopped reading."""
        try:
            self.p.stdin.write(dati)
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def chiudi_stdin(self):
        try:
            if self.p.stdin is not None:
                self.p.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    def righe(self):
        with self._cond:
            return bytes(self.out)

    def aspetta_righe(self, n, timeout):
        """Waits until at least n complete lines arrived; True if they did."""
        scadenza = time.monotonic() + timeout
        with self._cond:
            while self.out.count(b"\n") < n:
                resto = scadenza - time.monotonic()
                if resto <= 0:
                    return False
                self._cond.wait(resto)
            return True

    def conta(self, testo):
        with self._cond:
            return self.out.count(testo)

    def aspetta_testo(self, testo, timeout, volte=1):
        """Waits until `testo` occurs at least `volte` times in the output;
        False on timeout or when the child ended without it."""
        scadenza = time.monotonic() + timeout
        with self._cond:
            while self.out.count(testo) < volte:
                resto = scadenza - time.monotonic()
                if resto <= 0:
                    return False
                if self.p.poll() is not None:
                    # Ended: give the collector a moment to drain the pipe.
                    self._cond.wait(0.05)
                    return self.out.count(testo) >= volte
                self._cond.wait(min(resto, 0.05))
            return True

    def fine(self, timeout=20):
        """Waits for the end and for both streams to drain; the exit code, or
        None when it did not end in time (it is then killed)."""
        try:
            codice = self.p.wait(timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            codice = None
        for t in self._t:
            t.join(5)
        self.chiudi_stdin()
        return codice

    def ferma(self):
        """SIGSTOP, and wait until every thread is really stopped."""
        try:
            os.kill(self.pid, signal.SIGSTOP)
        except ProcessLookupError:
            return
        scadenza = time.monotonic() + 2
        while time.monotonic() < scadenza:
            if tutti_fermi(self.pid):
                return
            time.sleep(0.0002)

    def riprendi(self):
        try:
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


def tutti_fermi(pid):
    try:
        compiti = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return True
    for t in compiti:
        try:
            with open(f"/proc/{pid}/task/{t}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        stato = stat[stat.rfind(b")") + 2:][:1]
        if stato not in (b"T", b"t", b"Z", b"X"):
            return False
    return True


def controlla_righe(testo, chi, extra=()):
    """Every line must be one JSON object carrying the status members.
    Returns (list of decoded objects, list of faults)."""
    guasti = []
    oggetti = []
    if not testo:
        return oggetti, guasti
    if not testo.endswith(b"\n"):
        guasti.append(f"{chi}: last line cut short: {testo[-200:]!r}")
    # The piece after the last newline (empty when the text ends with one)
    # is a cut line, reported above.
    for riga in testo.split(b"\n")[:-1]:
        if not riga:
            guasti.append(f"{chi}: empty line")
            continue
        try:
            o = json.loads(riga.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            guasti.append(f"{chi}: line is not JSON ({e}): {riga[:200]!r}")
            continue
        if not isinstance(o, dict):
            guasti.append(f"{chi}: line is not an object: {riga[:200]!r}")
            continue
        mancano = (MEMBRI_STATO | {"evento", "dettagli"} | set(extra)) - set(o)
        if mancano:
            guasti.append(f"{chi}: members missing {sorted(mancano)}: {riga[:200]!r}")
        if o.get("evento", "manca") not in EVENTI:
            guasti.append(f"{chi}: unknown event {o.get('evento')!r}")
        oggetti.append(o)
    return oggetti, guasti


def controlla_diario(percorso, nome):
    """A journal file must be complete, decodable, private and name its own
    pid. Returns a fault text or None; None also when it vanished."""
    try:
        fd = os.open(percorso, os.O_RDONLY | os.O_NOFOLLOW)
    except FileNotFoundError:
        return None
    except OSError as e:
        return f"{nome}: cannot open ({e})"
    try:
        st = os.fstat(fd)
        blocchi = []
        while True:
            b = os.read(fd, 65536)
            if not b:
                break
            blocchi.append(b)
        dati = b"".join(blocchi)
    finally:
        os.close(fd)
    if st.st_mode & 0o777 != 0o600:
        return f"{nome}: mode {oct(st.st_mode & 0o777)}, not 0600"
    try:
        o = json.loads(dati.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        return f"{nome}: unreadable ({e}): {dati[:200]!r}"
    if not isinstance(o, dict) or set(o) != {"aggiornato", "pid", "voci"}:
        return f"{nome}: wrong members: {dati[:200]!r}"
    if not isinstance(o["pid"], int) or not isinstance(o["aggiornato"], str) \
            or not isinstance(o["voci"], list):
        return f"{nome}: wrong types: {dati[:200]!r}"
    m = RE_DIARIO.match(nome)
    if m and int(m.group(1)) != o["pid"]:
        return f"{nome}: holds pid {o['pid']}"
    for v in o["voci"]:
        if not isinstance(v, dict) or set(v) != {"elementi", "nome", "uid"} \
                or not isinstance(v["uid"], str) or not isinstance(v["elementi"], list):
            return f"{nome}: bad entry {v!r}"
    if not o["voci"]:
        return f"{nome}: journal with no entries"
    return None


def uid_nel_diario(percorso):
    """The uids a journal (or a temporary journal) names; a set, possibly
    empty when the file vanished or cannot be decoded."""
    try:
        with open(percorso, "rb") as f:
            o = json.loads(f.read().decode("utf-8"))
        return {v["uid"] for v in o.get("voci", []) if isinstance(v, dict) and "uid" in v}
    except (OSError, ValueError, UnicodeDecodeError, AttributeError):
        return set()


def mount_permesso():
    """Whether this process may mount a tmpfs (root in a container that
    allows it). Tries once on a scratch folder."""
    import tempfile
    d = tempfile.mkdtemp(prefix="prova-mount-")
    try:
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", d],
                           capture_output=True)
        if r.returncode != 0:
            return False
        subprocess.run(["umount", d], capture_output=True)
        return True
    except OSError:
        return False
    finally:
        try:
            os.rmdir(d)
        except OSError:
            pass


def rss_kb(pid):
    """Resident memory of a process in KiB, or None when it cannot be read."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for riga in f:
                if riga.startswith("VmRSS:"):
                    return int(riga.split()[1])
    except OSError:
        pass
    return None


def cpu_s(pid):
    """User plus system CPU time of a process, in seconds."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        campi = f.read().rsplit(b")", 1)[1].split()
    return (int(campi[11]) + int(campi[12])) / os.sysconf("SC_CLK_TCK")
