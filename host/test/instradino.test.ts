import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, writeFileSync } from "node:fs";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { captorio, ErroreBinario, ErroreInstradino, Guardia, instradino, trovaBinario, Vedetta, zittofono } from "../src";
import { kLimiteMs, MacDiProva } from "./sostegno";

let mac: MacDiProva;
before(() => {
  mac = new MacDiProva();
});
after(() => mac.rimuovi());

test("list and set by a fragment of the name, and a fragment that matches nothing", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  const prima = await instradino.list(mac.opzioni());
  assert.deepEqual(
    prima.map((u) => [u.nome, u.predefinita]),
    [
      ["Altoparlanti MacBook Pro", true],
      ["Cuffie esterne", false],
      ["AirPods Pro", false],
      ["ZoomAudioDevice", false],
    ],
  );
  assert.ok(prima.every((u) => Number.isInteger(u.id) && u.id > 0));

  assert.equal(await instradino.set("CUFF", mac.opzioni()), "Cuffie esterne");
  const dopo = await instradino.list(mac.opzioni());
  assert.deepEqual(
    dopo.filter((u) => u.predefinita).map((u) => u.nome),
    ["Cuffie esterne"],
  );

  await assert.rejects(instradino.set("Televisore", mac.opzioni()), (e: unknown) => {
    assert.ok(e instanceof ErroreInstradino);
    assert.equal(e.motivo, "non-trovato");
    assert.equal(e.codice, 2);
    assert.equal(e.message, "nessuna uscita col nome 'Televisore'");
    return true;
  });
  // Nothing changed.
  assert.deepEqual(await instradino.list(mac.opzioni()), dopo);
});

test("a switch the system refuses is a typed failure", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  mac.macsim("guasto", "SetPropertyData", "nope");
  await assert.rejects(instradino.set("cuffie", mac.opzioni()), (e: unknown) => {
    assert.ok(e instanceof ErroreInstradino);
    assert.equal(e.motivo, "fallito");
    assert.equal(e.codice, 1);
    assert.match(e.message, /^set fallito \(OSStatus -?\d+\)$/);
    return true;
  });
});

test("a missing or non-executable binary is a clear error naming the path", { timeout: kLimiteMs }, async () => {
  const vuota = mkdtempSync(path.join(mac.cartella, "vuota-"));
  const opzioni = { cartella: vuota, macSimulato: mac.cartella };
  const casi: Array<[string, () => Promise<unknown>]> = [
    ["zittofono", () => Guardia.avvia(opzioni)],
    ["zittofono", () => zittofono.ripristina(opzioni)],
    ["vedettino", async () => Vedetta.avvia(opzioni)],
    ["captorio", async () => captorio.stream(opzioni)],
    ["captorio", () => captorio.probe(opzioni)],
    ["instradino", () => instradino.list(opzioni)],
  ];
  for (const [helper, chiama] of casi) {
    await assert.rejects(chiama(), (e: unknown) => {
      assert.ok(e instanceof ErroreBinario, String(e));
      assert.equal(e.helper, helper);
      assert.equal(e.motivo, "mancante");
      assert.deepEqual(e.percorsi, [path.join(vuota, helper)]);
      assert.ok(e.message.includes(path.join(vuota, helper)), e.message);
      return true;
    });
  }
  const file = path.join(vuota, "instradino");
  writeFileSync(file, "");
  chmodSync(file, 0o644);
  assert.throws(() => trovaBinario("instradino", opzioni), (e: unknown) => {
    assert.ok(e instanceof ErroreBinario);
    assert.equal(e.motivo, "non-eseguibile");
    assert.ok(e.message.endsWith(file), e.message);
    return true;
  });
});
