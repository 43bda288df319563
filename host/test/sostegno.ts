// Test support: the built helpers' folder and a simulated Mac staged by macsim.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import * as path from "node:path";
import { OpzioniHelper } from "../src";

/** The built helpers: ZIMBRANO_BIN, or the plain build of the checkout. */
export const kBin = process.env.ZIMBRANO_BIN ?? path.resolve(__dirname, "..", "..", "..", "build", "bin");

/** Each test's own limit: a helper that never answers fails the test instead of hanging the run. */
export const kLimiteMs = 30000;

/** The part of `macsim mostra --json` the tests read. */
export interface StatoAudio {
  taps: unknown[];
  aggregates: unknown[];
  tapFormat: { sampleRate: number; channels: number };
}

/** A simulated Mac in a folder of its own, driven through the real macsim tool. */
export class MacDiProva {
  readonly cartella = mkdtempSync(path.join(tmpdir(), "host-mac-"));

  constructor(scenario = "completo") {
    this.crea(scenario);
  }

  crea(scenario: string): void {
    this.macsim("crea", scenario);
  }

  /** Runs one macsim verb; throws with its standard error when it fails. */
  macsim(...argomenti: string[]): string {
    return execFileSync(path.join(kBin, "macsim"), ["-C", this.cartella, ...argomenti], { encoding: "utf8" });
  }

  /** The audio state, as `macsim mostra --json` prints it. */
  statoAudio(): StatoAudio {
    return JSON.parse(this.macsim("mostra", "--json")) as StatoAudio;
  }

  opzioni(): OpzioniHelper {
    return { cartella: kBin, macSimulato: this.cartella };
  }

  /** A fresh folder for journals, removed with the Mac. */
  cartellaDiari(): string {
    return mkdtempSync(path.join(this.cartella, "diari-"));
  }

  rimuovi(): void {
    rmSync(this.cartella, { recursive: true, force: true });
  }
}

/** Looks every 20 ms until `condizione` holds; rejects at the deadline. */
export async function attendi(condizione: () => boolean, entroMs: number, cosa: string): Promise<void> {
  const fine = Date.now() + entroMs;
  while (!condizione()) {
    if (Date.now() >= fine) throw new Error(`scaduto: ${cosa}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** The first value `prendi` accepts among the events `nome` of `sorgente`; rejects at the deadline. */
export function prossimo<T>(
  sorgente: NodeJS.EventEmitter,
  nome: string,
  prendi: (v: T) => boolean,
  entroMs: number,
): Promise<T> {
  return new Promise((risolvi, rifiuta) => {
    const suEvento = (v: T) => {
      if (!prendi(v)) return;
      clearTimeout(timer);
      sorgente.off(nome, suEvento);
      risolvi(v);
    };
    const timer = setTimeout(() => {
      sorgente.off(nome, suEvento);
      rifiuta(new Error(`scaduto: nessun evento '${nome}' atteso in ${entroMs} ms`));
    }, entroMs);
    sorgente.on(nome, suEvento);
  });
}

/** True while `pid` names a live process (a zombie counts as gone). */
export function vivo(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  try {
    // The state is the first field after the parenthesised command name.
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return true;
  }
}

/** The process ids whose parent is `pid`, from /proc. */
export function figliDi(pid: number): number[] {
  const figli: number[] = [];
  for (const voce of readdirSync("/proc")) {
    if (!/^\d+$/.test(voce)) continue;
    try {
      const stat = readFileSync(`/proc/${voce}/stat`, "utf8");
      // After the parenthesised name: state, then the parent's id.
      const campi = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(campi[1]) === pid) figli.push(Number(voce));
    } catch {
      // Gone meanwhile.
    }
  }
  return figli;
}
