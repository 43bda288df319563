#!/usr/bin/env python3
"""The reliability drivers' own checks must be able to fail: each check is
fed a case it has to reject and one it has to accept."""

import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comune  # noqa: E402
import tortura_zittofono as tortura  # noqa: E402

RIGA_BUONA = (b'{"accesi_in_uso":[],"bloccati":[],"bloccati_in_uso":[],"dettagli":"",'
              b'"disponibile":true,"dispositivi":[],"errori":[],"esterni":[],'
              b'"evento":"avvio","motivo":"","muto":false,"pendenti":[]}\n')


class RigheTest(unittest.TestCase):
    def test_table(self):
        casi = [
            ("no output", b"", 0),
            ("one good line", RIGA_BUONA, 0),
            ("cut short", RIGA_BUONA[:-20], 1),
            ("empty line", RIGA_BUONA + b"\n", 1),
            ("not JSON", b"{muto:false}\n", 1),
            ("an array", b"[]\n", 1),
            ("a member missing", RIGA_BUONA.replace(b'"pendenti":[]', b'"x":[]'), 1),
            ("unknown event", RIGA_BUONA.replace(b'"avvio"', b'"boh"'), 1),
            ("invalid UTF-8", RIGA_BUONA.replace(b'"motivo":""', b'"motivo":"\xff"'), 1),
        ]
        for nome, testo, guasti_attesi in casi:
            with self.subTest(nome):
                _, guasti = comune.controlla_righe(testo, "t")
                self.assertEqual(len(guasti), guasti_attesi, guasti)


class DiarioTest(unittest.TestCase):
    def test_table(self):
        buono = {"aggiornato": "2026-12-12T10:00:00Z", "pid": 42,
                 "voci": [{"elementi": [0], "nome": "Mic", "uid": "u"}]}
        casi = [
            ("complete", "diario-42.json", json.dumps(buono).encode(), 0o600, False),
            ("partial", "diario-42.json", json.dumps(buono).encode()[:30], 0o600, True),
            ("mode 0644", "diario-42.json", json.dumps(buono).encode(), 0o644, True),
            ("pid differs from the name", "diario-7.json", json.dumps(buono).encode(), 0o600, True),
            ("member missing", "diario-42.json",
             json.dumps({k: v for k, v in buono.items() if k != "aggiornato"}).encode(), 0o600, True),
            ("no entries", "diario-42.json", json.dumps(dict(buono, voci=[])).encode(), 0o600, True),
        ]
        with tempfile.TemporaryDirectory() as d:
            for nome, file, dati, modo, guasto in casi:
                with self.subTest(nome):
                    p = os.path.join(d, file)
                    with open(p, "wb") as f:
                        f.write(dati)
                    os.chmod(p, modo)
                    self.assertEqual(comune.controlla_diario(p, file) is not None, guasto)
                    os.unlink(p)

    def test_link_is_a_fault(self):
        with tempfile.TemporaryDirectory() as d:
            os.symlink("/etc/hostname", os.path.join(d, "diario-1.json"))
            self.assertIsNotNone(comune.controlla_diario(os.path.join(d, "diario-1.json"),
                                                         "diario-1.json"))


class FinaleTest(unittest.TestCase):
    def test_table(self):
        def d(uid, muto):
            return {"uid": uid, "muto": muto}
        casi = [
            ("all unmuted, all free", [d("a", False), d("b", False)], {}, [], 0),
            ("free device left muted", [d("a", True)], {"a": "libero"}, [], 1),
            ("outside mute kept", [d("a", True)], {"a": "nostro"}, [], 0),
            ("outside mute undone", [d("a", False)], {"a": "nostro"}, [], 1),
            ("uncertain either way", [d("a", True), d("b", False)],
             {"a": "incerto", "b": "incerto"}, [], 0),
            ("journal left", [d("a", False)], {}, ["diario-9.json"], 1),
        ]
        for nome, dispositivi, proprieta, rimasti, attesi in casi:
            with self.subTest(nome):
                self.assertEqual(len(tortura.verifica_finale(dispositivi, proprieta, rimasti)),
                                 attesi)


class MacFintoTest(unittest.TestCase):
    def test_lost_update_is_repaired_keeping_the_guard_mute(self):
        with tempfile.TemporaryDirectory() as d:
            mac = tortura.MacFinto(os.path.join(d, "mac.json"))
            base = [tortura.record(c) for c in tortura.CATALOGO[:2]]
            mac.scrivi(base)
            # The guard loads version 1 ...
            with open(mac.percorso) as f:
                caricato = json.load(f)
            # ... the driver unplugs USB-1 (version 2) ...
            cambiato = [dict(x) for x in base]
            cambiato[1]["presente"] = False
            mac.scrivi(cambiato)
            # ... and the guard saves its stale list with the built-in muted.
            caricato[0]["muto"] = True
            with open(mac.percorso, "w") as f:
                json.dump(caricato, f)
            finale = mac.allinea()
            self.assertEqual(mac.aggiornamenti_persi, 1)
            self.assertFalse(finale[1]["presente"])  # the driver's change is back
            self.assertTrue(finale[0]["muto"])       # the guard's is kept
            self.assertEqual(mac.leggi_grezzo()[0], mac.versione)

    def test_stale_save_keeps_the_guard_unmute_the_driver_read_before(self):
        with tempfile.TemporaryDirectory() as d:
            mac = tortura.MacFinto(os.path.join(d, "mac.json"))
            base = [tortura.record(c) for c in tortura.CATALOGO[:2]]
            mac.scrivi(base)
            # The guard mutes the built-in (its save keeps version 1) ...
            with open(mac.percorso) as f:
                muto = json.load(f)
            muto[0]["muto"] = True
            with open(mac.percorso, "w") as f:
                json.dump(muto, f)
            # ... the driver reads that and unplugs USB-1 (version 2) ...
            letti = mac.allinea()
            letti[1]["presente"] = False
            mac.scrivi(letti)
            # ... and a stale save of the guard, from version 1, unmutes it.
            muto[0]["muto"] = False
            with open(mac.percorso, "w") as f:
                json.dump(muto, f)
            finale = mac.allinea()
            self.assertFalse(finale[0]["muto"])     # the guard's unmute is not undone
            self.assertFalse(finale[1]["presente"])  # the driver's change is back


if __name__ == "__main__":
    unittest.main()
