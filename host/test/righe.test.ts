import assert from "node:assert/strict";
import { test } from "node:test";
import { instradino, zittofono } from "../src";
import { DivisoreRighe } from "../src/righe";

const kTesto = '{"dettagli":"«Microfono USB» è muto","evento":"pendente"}\n{"evento":null}\nultima';

test("lines come out whole whatever the reads split, characters of several bytes included", () => {
  const byte = Buffer.from(kTesto, "utf8");
  const guillemet = byte.indexOf(Buffer.from("«")) + 1; // inside the two bytes of «
  const ognuno = Array.from({ length: byte.length - 1 }, (_, i) => i + 1);
  const tagli: number[][] = [[], [1], [guillemet], [guillemet, guillemet + 1, 60], ognuno];
  for (const taglio of tagli) {
    const d = new DivisoreRighe();
    const righe: string[] = [];
    let da = 0;
    for (const a of [...taglio, byte.length]) {
      righe.push(...d.aggiungi(byte.subarray(da, a)));
      da = a;
    }
    righe.push(...d.fine());
    assert.deepEqual(righe, kTesto.split("\n"), `cut at ${taglio.join(",")}`);
  }
});

test("status lines are typed, the guard's fallback line included", () => {
  const fallback = zittofono.leggiRigaZittofono('{"errori":["stato illeggibile"],"muto":false}');
  assert.deepEqual(fallback, {
    muto: false,
    disponibile: false,
    motivo: "",
    dispositivi: [],
    esterni: [],
    pendenti: [],
    bloccati: [],
    accesi_in_uso: [],
    bloccati_in_uso: [],
    errori: ["stato illeggibile"],
    evento: null,
    dettagli: "",
  });
  for (const cattiva of ["", "muta", "[1]", "null", '"testo"']) {
    assert.equal(zittofono.leggiRigaZittofono(cattiva), undefined, cattiva);
  }
});

test("output lines: the default's asterisk, and lines that are not devices", () => {
  assert.deepEqual(instradino.leggiUscite("42\tAltoparlanti\t*\n43\tCuffie\nrumore\n\n44\tTV\tsala\n"), [
    { id: 42, nome: "Altoparlanti", predefinita: true },
    { id: 43, nome: "Cuffie", predefinita: false },
    { id: 44, nome: "TV\tsala", predefinita: false },
  ]);
});
