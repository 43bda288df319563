import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Vedetta, vedettino } from "../src";
import { kLimiteMs, MacDiProva } from "./sostegno";

let mac: MacDiProva;
before(() => {
  mac = new MacDiProva();
});
after(() => mac.rimuovi());

test("a staged Zoom's mute changes the watcher's verdict", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  const v = Vedetta.avvia(mac.opzioni());
  try {
    assert.deepEqual(await v.prossimo("zoom_assente"), { stato: "zoom_assente", fonte: "" });
    mac.macsim("permesso", "concesso");
    mac.macsim("avvia-zoom");
    assert.deepEqual(await v.prossimo("attivo"), { stato: "attivo", fonte: "menù" });
    mac.macsim("audio-zoom", "muto");
    assert.deepEqual(await v.prossimo("muto"), { stato: "muto", fonte: "menù" });
    mac.macsim("permesso", "revocato");
    assert.deepEqual(await v.prossimo("permesso_mancante"), { stato: "permesso_mancante", fonte: "" });
  } finally {
    const uscita = await v.chiudi();
    assert.equal(uscita.attesa, true);
  }
});

test("one reading gives one verdict", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  mac.macsim("permesso", "concesso");
  mac.macsim("avvia-zoom", "en");
  mac.macsim("audio-zoom", "muto", "en");
  assert.equal((await vedettino.unaVolta(mac.opzioni())).stato, "muto");
});
