import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, statSync, writeFileSync } from "node:fs";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { captorio, Intestazione } from "../src";
import { kLimiteMs, MacDiProva } from "./sostegno";

let mac: MacDiProva;
before(() => {
  mac = new MacDiProva();
});
after(() => mac.rimuovi());

const kHz = 440;
const kAmpiezza = 0.5;

// Reads chunks until `frame` frames have come; checks that every chunk holds
// whole frames. Leaving the loop ends the capture unless `continua`.
async function LeggiFrame(
  flusso: captorio.FlussoCaptorio,
  testa: Intestazione,
  frame: number,
  continua = false,
): Promise<Float32Array> {
  const tutti = new Float32Array(frame * testa.channels);
  let n = 0;
  for await (const pezzo of flusso.iterator({ destroyOnReturn: !continua }) as AsyncIterable<Float32Array>) {
    assert.ok(pezzo instanceof Float32Array);
    assert.equal(pezzo.length % testa.channels, 0, "a chunk split a frame");
    const presi = Math.min(pezzo.length, tutti.length - n);
    tutti.set(pezzo.subarray(0, presi), n);
    n += presi;
    if (n === tutti.length) break;
  }
  assert.equal(n, tutti.length, "the stream ended early");
  return tutti;
}

test("a 440 Hz stream arrives as whole frames whose samples are the played sine", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  mac.macsim("riproduci", "sinusoide", String(kHz), String(kAmpiezza));
  const flusso = captorio.stream(mac.opzioni());
  const testa = await flusso.intestazione;
  assert.equal(testa.format, "f32le");
  assert.equal(testa.channels, 2);
  // Half a second at the rate the header announces.
  const campioni = await LeggiFrame(flusso, testa, Math.round(testa.sampleRate / 2));
  // Breaking out of the loop ended the capture; captorio answers SIGTERM with 0.
  const esito = await flusso.esito;
  assert.equal(esito.codice, 0);
  assert.equal(esito.tipo, "fine");

  // Both channels carry the same signal. Half a second at the header's rate
  // holds a whole number of periods (220), so the projections onto sine and
  // cosine at 440 Hz give the played sine's phase and amplitude; every sample
  // must then match it. A wrong rate in the header, a dropped or repeated
  // block, or a misaligned frame leaves a large residue.
  const frame = campioni.length / 2;
  const w = (2 * Math.PI * kHz) / testa.sampleRate;
  let a = 0;
  let b = 0;
  for (let n = 0; n < frame; n++) {
    assert.equal(campioni[2 * n + 1], campioni[2 * n], `frame ${n}: the channels differ`);
    a += campioni[2 * n]! * Math.sin(w * n);
    b += campioni[2 * n]! * Math.cos(w * n);
  }
  a = (2 * a) / frame;
  b = (2 * b) / frame;
  assert.ok(Math.abs(Math.hypot(a, b) - kAmpiezza) < 1e-3, `amplitude ${Math.hypot(a, b)}`);
  let peggiore = 0;
  for (let n = 0; n < frame; n++) {
    peggiore = Math.max(peggiore, Math.abs(campioni[2 * n]! - (a * Math.sin(w * n) + b * Math.cos(w * n))));
  }
  assert.ok(peggiore < 1e-3, `the samples stray from the ${kHz} Hz sine by up to ${peggiore}`);
  const stato = mac.statoAudio();
  assert.deepEqual(stato.taps, []);
  assert.deepEqual(stato.aggregates, []);
});

test("a default output at another rate ends the stream with exit 14, as a typed outcome", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  mac.macsim("riproduci", "sinusoide", String(kHz), String(kAmpiezza));
  mac.macsim("frequenza", "cuffie", "44100");
  const flusso = captorio.stream(mac.opzioni());
  const testa = await flusso.intestazione;
  await LeggiFrame(flusso, testa, 4800, true);
  // On a Mac the tap follows the output device's rate.
  mac.macsim("formato-tap", "--hz", "44100");
  mac.macsim("uscita-predefinita", "cuffie");
  // The stream runs on until the helper gives up, always in whole frames.
  for await (const pezzo of flusso as AsyncIterable<Float32Array>) {
    assert.equal(pezzo.length % testa.channels, 0, "a chunk split a frame");
  }
  const esito = await flusso.esito;
  assert.equal(esito.codice, 14);
  assert.equal(esito.tipo, "formato-cambiato");
  assert.equal(esito.significato, captorio.kCodiciCaptorio[14]?.significato);
  assert.equal(flusso.byteIncompleti, 0);
  assert.match(esito.stderr, /uscita con code=14/);
  assert.deepEqual(mac.statoAudio().taps, []);
});

test("probe, a refused tap and the WAV bench", { timeout: kLimiteMs }, async () => {
  mac.crea("completo");
  // The probe reports the tap's own format.
  const p = await captorio.probe(mac.opzioni());
  const { tapFormat } = mac.statoAudio();
  assert.deepEqual(p, { sampleRate: Math.trunc(tapFormat.sampleRate), channels: tapFormat.channels });

  mac.macsim("riproduci", "sinusoide", String(kHz), String(kAmpiezza));
  const file = path.join(mac.cartella, "prova.wav");
  const w = await captorio.wav(1, file, mac.opzioni());
  assert.ok(w.frame !== undefined && w.frame > 0);
  assert.equal(statSync(file).size, 58 + 8 * w.frame);

  mac.macsim("guasto", "CreateProcessTap", "nope");
  await assert.rejects(captorio.probe(mac.opzioni()), (e: unknown) => {
    assert.ok(e instanceof captorio.ErroreCaptorio);
    assert.equal(e.esito.codice, 11);
    assert.equal(e.esito.tipo, "tap-fallito");
    assert.match(e.esito.stderr, /AudioHardwareCreateProcessTap fallita/);
    return true;
  });
  const flusso = captorio.stream(mac.opzioni());
  await assert.rejects(flusso.intestazione, captorio.ErroreCaptorio);
  const pezzi: Float32Array[] = [];
  for await (const pezzo of flusso as AsyncIterable<Float32Array>) pezzi.push(pezzo);
  assert.equal(pezzi.length, 0);
  assert.equal((await flusso.esito).tipo, "tap-fallito");
});

// A stand-in for captorio that writes the header and the frames in pieces
// that split the header, the frames and the samples themselves, each piece a
// read of its own, then a half frame, and exits 14.
const kFinto = `
const testa = Buffer.from('{"proto":1,"sampleRate":8000,"channels":2,"format":"f32le"}\\n');
const pcm = Buffer.alloc(1000 * 8 + 4);
for (let i = 0; i < 2001; i++) pcm.writeFloatLE(i, i * 4);
const tutto = Buffer.concat([testa, pcm]);
const pezzi = [3, 61, 5, 7, 1, 13, 8, 9, 4099, 3, 1021];
let da = 0;
function prossimo() {
  if (da >= tutto.length) { process.exitCode = 14; return; }
  const n = pezzi.shift() ?? 997;
  process.stdout.write(tutto.subarray(da, da + n), () => setTimeout(prossimo, 5));
  da += n;
}
prossimo();
`;

test("chunks hold whole frames whatever pieces the pipe delivers", { timeout: kLimiteMs }, async () => {
  const cartella = mkdtempSync(path.join(mac.cartella, "finto-"));
  const file = path.join(cartella, "captorio");
  writeFileSync(file, `#!${process.execPath}\n${kFinto}`);
  chmodSync(file, 0o755);
  const flusso = captorio.stream({ cartella });
  const testa = await flusso.intestazione;
  assert.deepEqual(testa, { proto: 1, sampleRate: 8000, channels: 2, format: "f32le" });
  const valori: number[] = [];
  let pezzi = 0;
  for await (const pezzo of flusso as AsyncIterable<Float32Array>) {
    assert.equal(pezzo.length % 2, 0, "a chunk split a frame");
    valori.push(...pezzo);
    pezzi++;
  }
  assert.ok(pezzi > 5, `only ${pezzi} chunks: the pieces were not delivered apart`);
  assert.deepEqual(valori, Array.from({ length: 2000 }, (_, i) => i));
  assert.equal(flusso.byteIncompleti, 4);
  const esito = await flusso.esito;
  assert.equal(esito.codice, 14);
  assert.equal(esito.tipo, "formato-cambiato");
});
