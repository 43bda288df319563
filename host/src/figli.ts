// Every child the package starts, so that all of them can be ended when the
// app quits; and the one-shot runs of the helpers.
import { ChildProcess, spawn } from "node:child_process";
import { AmbienteFiglio, NomeHelper, OpzioniHelper, trovaBinario } from "./binari";

/** How a child ended: its exit code, or the signal that ended it. */
export interface FineFiglio {
  codice: number | null;
  segnale: NodeJS.Signals | null;
}

/** Something long-running that knows how to close itself gracefully. */
export interface Chiudibile {
  chiudi(): Promise<unknown>;
}

const figliVivi = new Set<ChildProcess>();
const chiusure = new WeakMap<ChildProcess, Promise<FineFiglio>>();
const apertiVivi = new Set<Chiudibile>();
let agganciatoAllUscita = false;

// At the last moment of the process (a plain exit, or Electron's quit) the
// children still alive get SIGTERM, which every helper answers by ending
// cleanly (the guard unmutes first). The helpers also watch their parent, but
// a quit must not depend on that.
function TerminaRimasti(): void {
  for (const figlio of figliVivi) {
    if (figlio.exitCode === null && figlio.signalCode === null) figlio.kill("SIGTERM");
  }
}

/** Starts a helper with pipes on all three streams and tracks it until it exits. */
export function AvviaFiglio(helper: NomeHelper, argomenti: string[], opzioni: OpzioniHelper): ChildProcess {
  const file = trovaBinario(helper, opzioni);
  if (!agganciatoAllUscita) {
    // An 'exit' listener never keeps the event loop alive.
    process.once("exit", TerminaRimasti);
    agganciatoAllUscita = true;
  }
  const figlio = spawn(file, argomenti, { env: AmbienteFiglio(opzioni), stdio: ["pipe", "pipe", "pipe"] });
  figliVivi.add(figlio);
  chiusure.set(
    figlio,
    new Promise((risolvi) => {
      // 'close' comes after the exit and after both output streams ended. A
      // spawn failure (binary vanished in between, ENOMEM) comes as 'error'
      // with no 'close' after it: the wrappers report it as an end without code.
      figlio.once("close", (codice: number | null, segnale: NodeJS.Signals | null) => {
        figliVivi.delete(figlio);
        risolvi({ codice, segnale });
      });
      figlio.once("error", () => {
        if (figlio.pid !== undefined) return;
        figliVivi.delete(figlio);
        risolvi({ codice: null, segnale: null });
      });
    }),
  );
  // Writes to a helper that has just died fail with EPIPE; the exit reports it.
  figlio.stdin?.on("error", () => undefined);
  return figlio;
}

/** Resolves when the child has exited and its streams are drained. */
export function AttendiFine(figlio: ChildProcess): Promise<FineFiglio> {
  const fine = chiusure.get(figlio);
  if (!fine) throw new Error("figlio non avviato da questo pacchetto");
  return fine;
}

/** Ends a child: SIGTERM now, SIGKILL after `scadenzaMs` if it is still there. */
export async function Termina(figlio: ChildProcess, scadenzaMs: number): Promise<FineFiglio> {
  const fine = AttendiFine(figlio);
  if (figlio.exitCode === null && figlio.signalCode === null) figlio.kill("SIGTERM");
  const timer = setTimeout(() => {
    if (figlio.exitCode === null && figlio.signalCode === null) figlio.kill("SIGKILL");
  }, scadenzaMs);
  try {
    return await fine;
  } finally {
    clearTimeout(timer);
  }
}

/** Registers a long-running helper object for `chiudiTutti`. */
export function Registra(aperto: Chiudibile): void {
  apertiVivi.add(aperto);
}

export function Deregistra(aperto: Chiudibile): void {
  apertiVivi.delete(aperto);
}

/**
 * Closes every helper this package started and waits until each has exited:
 * call it from the app's quit path (Electron's 'will-quit', after
 * `event.preventDefault()`, then `app.quit()` again once it resolves).
 */
export async function chiudiTutti(): Promise<void> {
  await Promise.all([...apertiVivi].map((a) => a.chiudi().catch(() => undefined)));
  // One-shot runs still under way.
  await Promise.all([...figliVivi].map((f) => Termina(f, 2000)));
}

/** How many helper processes this package has started and not yet seen exit. */
export function figliInVita(): number {
  return figliVivi.size;
}

export interface EsitoUnaVolta extends FineFiglio {
  out: Buffer;
  err: string;
}

/** Runs a one-shot helper to its end, collecting both streams; `scadenzaMs` bounds it. */
export async function EseguiUnaVolta(
  helper: NomeHelper,
  argomenti: string[],
  opzioni: OpzioniHelper,
  scadenzaMs: number,
): Promise<EsitoUnaVolta> {
  const figlio = AvviaFiglio(helper, argomenti, opzioni);
  figlio.stdin?.end();
  const out: Buffer[] = [];
  const err: Buffer[] = [];
  figlio.stdout?.on("data", (b: Buffer) => out.push(b));
  figlio.stderr?.on("data", (b: Buffer) => err.push(b));
  let erroreAvvio: Error | undefined;
  figlio.once("error", (e) => (erroreAvvio = e));
  const timer = setTimeout(() => void Termina(figlio, 1000), scadenzaMs);
  try {
    const fine = await AttendiFine(figlio);
    if (erroreAvvio) throw erroreAvvio;
    return { ...fine, out: Buffer.concat(out), err: Buffer.concat(err).toString("utf8") };
  } finally {
    clearTimeout(timer);
  }
}
