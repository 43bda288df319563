import assert from "node:assert/strict";
import { ChildProcess, spawn } from "node:child_process";
import * as path from "node:path";
import { after, before, test } from "node:test";
import { DivisoreRighe } from "../src/righe";
import { attendi, figliDi, kBin, kLimiteMs, MacDiProva, vivo } from "./sostegno";

let mac: MacDiProva;
before(() => {
  mac = new MacDiProva();
});
after(() => mac.rimuovi());

// Starts the stand-in app; resolves with its first JSON line.
function AvviaApp(modo: string, diario: string): { app: ChildProcess; righe: Promise<unknown>[] } {
  const app = spawn(process.execPath, [path.join(__dirname, "app_di_prova.js"), kBin, mac.cartella, diario, modo], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const attese: Array<(v: unknown) => void> = [];
  const righe = [0, 1].map(() => new Promise<unknown>((r) => attese.push(r)));
  const divisore = new DivisoreRighe();
  app.stdout?.on("data", (b: Buffer) => {
    for (const riga of divisore.aggiungi(b)) attese.shift()?.(JSON.parse(riga));
  });
  return { app, righe };
}

function Fine(app: ChildProcess): Promise<number | null> {
  return new Promise((r) => {
    if (app.exitCode !== null) r(app.exitCode);
    else app.once("exit", (codice) => r(codice));
  });
}

const kCasi = [
  { modo: "chiudi", come: "closing everything, then letting Node run out of work" },
  { modo: "esci", come: "a bare process.exit while they run" },
];

for (const { modo, come } of kCasi) {
  test(`quitting the app leaves no helper behind: ${come}`, { timeout: kLimiteMs }, async () => {
    mac.crea("completo");
    mac.macsim("permesso", "concesso");
    const { app, righe } = AvviaApp(modo, mac.cartellaDiari());
    const fine = Fine(app);
    const { pid } = (await righe[0]) as { pid: number[] };
    const [guardia, vedetta] = pid as [number, number];
    // The helpers are up, the microphones muted, the capture open.
    assert.ok(vivo(guardia) && vivo(vedetta));
    assert.match(mac.macsim("mostra"), /0:sì\s+Microfono MacBook Pro/);
    assert.equal(mac.statoAudio().taps.length, 1);
    const helper = figliDi(app.pid ?? -1).filter(vivo);
    assert.equal(helper.length, 3, `helpers: ${helper.join(" ")}`);

    app.stdin?.end("esci\n");
    if (modo === "chiudi") {
      // Every helper has exited before the app says it has closed.
      assert.deepEqual(await righe[1], { figli: 0 });
      assert.ok(helper.every((p) => !vivo(p)));
    } else {
      // The app is still inside its exit, its pipes open, when the helpers end.
      assert.deepEqual(await righe[1], { uscendo: true });
      await attendi(() => helper.every((p) => !vivo(p)), 2500, "the helpers to end");
      assert.equal(app.exitCode, null, "the app had already gone");
    }
    // In both ways the app ends on its own: no handle or timer of the package holds it.
    let timer: NodeJS.Timeout | undefined;
    const codice = await Promise.race([fine, new Promise((r) => (timer = setTimeout(() => r("appesa"), 5000)))]);
    clearTimeout(timer);
    assert.equal(codice, 0);
    await attendi(() => helper.every((p) => !vivo(p)), 5000, "the helpers to end");
    // Each ended cleanly: the guard unmuted, the capture took its tap down.
    await attendi(() => /0:no\s+Microfono MacBook Pro/.test(mac.macsim("mostra")), 3000, "the unmute");
    await attendi(() => mac.statoAudio().taps.length === 0, 3000, "the tap to go");
  });
}
