import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Guardia, RigaZittofono, zittofono } from "../src";
import { kLimiteMs, MacDiProva, prossimo } from "./sostegno";

const kMicrofoni = ["Microfono MacBook Pro", "Microfono USB"];

describe("the mute guard", () => {
  let mac: MacDiProva;
  before(() => {
    mac = new MacDiProva();
  });
  after(() => mac.rimuovi());

  test("a mute and an unmute round trip through the real guard", { timeout: kLimiteMs }, async () => {
    mac.crea("completo");
    const g = await Guardia.avvia({ ...mac.opzioni(), diario: mac.cartellaDiari() });
    const righe: RigaZittofono[] = [];
    g.on("riga", (r) => righe.push(r));
    try {
      assert.equal(g.ultimaRiga?.evento, "avvio");
      assert.equal(g.ultimaRiga?.muto, false);

      const mutato = await g.muta();
      assert.equal(mutato.evento, "mutato");
      assert.equal(mutato.muto, true);
      assert.deepEqual(mutato.dispositivi, kMicrofoni);
      assert.match(mac.macsim("mostra"), /0:sì\s+Microfono MacBook Pro/);

      const stato = await g.stato();
      assert.equal(stato.evento, "stato");
      assert.equal(stato.muto, true);

      // "commuta" while muted unmutes.
      const riattivato = await g.commuta();
      assert.equal(riattivato.evento, "riattivato");
      assert.equal(riattivato.muto, false);
      assert.deepEqual(riattivato.dispositivi, []);
      assert.match(mac.macsim("mostra"), /0:no\s+Microfono MacBook Pro/);

      // A "riattiva" that changes nothing prints no line of its own: the status answers.
      const niente = await g.riattiva();
      assert.equal(niente.evento, "stato");
      assert.equal(niente.muto, false);

      // A microphone without a system mute as the default input: the guard refuses.
      mac.macsim("ingresso-predefinito", "airpods");
      const rifiutato = await g.muta();
      assert.equal(rifiutato.evento, "rifiutato");
      assert.equal(rifiutato.muto, false);
      assert.match(rifiutato.dettagli, /«AirPods Pro»/);
      assert.match(mac.macsim("mostra"), /0:no\s+Microfono MacBook Pro/);
    } finally {
      const uscita = await g.chiudi();
      assert.equal(uscita.codice, 0);
      assert.equal(uscita.attesa, true);
      assert.equal(uscita.riga?.evento, "uscita");
      assert.match(uscita.riga?.dettagli ?? "", /^stdin chiuso: l'app è uscita/);
    }
    // Every line arrived whole and typed, in order, ending with the exit line.
    assert.deepEqual(
      righe.filter((r) => r.evento !== null && r.evento !== "stato").map((r) => r.evento),
      ["mutato", "riattivato", "rifiutato", "uscita"],
    );
  });

  test("an unmute from outside arrives as an event", { timeout: kLimiteMs }, async () => {
    mac.crea("completo");
    const g = await Guardia.avvia({ ...mac.opzioni(), diario: mac.cartellaDiari() });
    try {
      await g.muta();
      const riacceso = prossimo<RigaZittofono>(g, "riga", (r) => r.evento === "riacceso", 5000);
      mac.macsim("smuta", "usb", "1", "2");
      const r = await riacceso;
      assert.equal(r.muto, false);
      assert.match(r.dettagli, /^«Microfono USB» è stato riattivato da fuori/);
    } finally {
      await g.chiudi();
    }
  });

  test("a killed guard is reported, and its restart restores the microphones first", { timeout: kLimiteMs }, async () => {
    mac.crea("completo");
    const diario = mac.cartellaDiari();
    const g = await Guardia.avvia({ ...mac.opzioni(), diario });
    try {
      await g.muta();
      const uscita = prossimo<zittofono.UscitaGuardia>(g, "uscita", () => true, 5000);
      const pid = g.pid;
      assert.ok(pid !== undefined);
      process.kill(pid, "SIGKILL");
      const morte = await uscita;
      assert.equal(morte.attesa, false);
      assert.equal(morte.segnale, "SIGKILL");
      assert.equal(morte.codice, null);
      // The dead guard left the microphones muted.
      assert.match(mac.macsim("mostra"), /0:sì\s+Microfono MacBook Pro/);
      await assert.rejects(g.muta(), zittofono.ErroreGuardia);

      const ripristino = await g.riavvia();
      assert.equal(ripristino.evento, "ripristino");
      assert.equal(ripristino.adottate, 2);
      assert.equal(ripristino.muto, false);
      assert.match(mac.macsim("mostra"), /0:no\s+Microfono MacBook Pro/);
      assert.doesNotMatch(mac.macsim("mostra"), /1:sì|2:sì/);
      // The same object drives the new guard.
      assert.ok(g.inVita());
      assert.notEqual(g.pid, pid);
      assert.equal((await g.stato()).muto, false);
    } finally {
      await g.chiudi();
    }
  });

  test("the one-shot list and restore", { timeout: kLimiteMs }, async () => {
    mac.crea("completo");
    const dispositivi = await zittofono.elenco(mac.opzioni());
    assert.deepEqual(
      dispositivi.filter((d) => d.ha_muto && d.vero).map((d) => d.nome),
      kMicrofoni,
    );
    const nulla = await zittofono.ripristina({ ...mac.opzioni(), diario: mac.cartellaDiari(), forza: true });
    assert.equal(nulla.codice, 0);
    assert.equal(nulla.riga.adottate, 0);
    assert.equal(nulla.riga.dettagli, "niente da riattivare");
  });
});
