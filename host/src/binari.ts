// Where the helpers live, and the environment they are started with.
import { accessSync, constants, statSync } from "node:fs";
import * as path from "node:path";

export type NomeHelper = "zittofono" | "vedettino" | "captorio" | "instradino";

export interface OpzioniHelper {
  /** Folder holding the four binaries. Without it, the packaged app's layout is searched. */
  cartella?: string;
  /**
   * The simulated Mac's state folder, handed to the helper as MAC_SIMULATO (only
   * builds made for the simulated Mac read it). Without it the variable is removed
   * from the child's environment, so a stray value in the app's own environment
   * never reaches a helper.
   */
  macSimulato?: string;
}

/** A binary that is missing or cannot be executed; `percorsi` lists every path tried. */
export class ErroreBinario extends Error {
  constructor(
    readonly helper: NomeHelper,
    readonly percorsi: readonly string[],
    readonly motivo: "mancante" | "non-eseguibile",
  ) {
    super(
      motivo === "mancante"
        ? `${helper}: binario mancante (cercato in ${percorsi.join(", ")})`
        : `${helper}: binario non eseguibile: ${percorsi[percorsi.length - 1]}`,
    );
    this.name = "ErroreBinario";
  }
}

// Electron sets `process.resourcesPath`; plain Node does not.
function CartelleDelPacchetto(): string[] {
  const risorse = (process as NodeJS.Process & { resourcesPath?: string }).resourcesPath;
  const cartelle: string[] = [];
  if (risorse) {
    // Contents/Resources/helpers (extraResources), then the unpacked copy beside
    // app.asar: a file inside the archive itself can never be executed.
    cartelle.push(path.join(risorse, "helpers"));
    cartelle.push(path.join(risorse, "app.asar.unpacked", "helpers"));
  }
  // The package's own bin/ folder, moved out of the archive when the app is packed.
  const proprio = path.resolve(__dirname, "..", "..", "bin");
  cartelle.push(proprio.replace(`${path.sep}app.asar${path.sep}`, `${path.sep}app.asar.unpacked${path.sep}`));
  return cartelle;
}

/** The helper's executable path; throws `ErroreBinario` naming the paths tried. */
export function trovaBinario(helper: NomeHelper, opzioni: OpzioniHelper = {}): string {
  const cartelle = opzioni.cartella !== undefined ? [opzioni.cartella] : CartelleDelPacchetto();
  const provati: string[] = [];
  for (const cartella of cartelle) {
    const file = path.resolve(cartella, helper);
    provati.push(file);
    let regolare = false;
    try {
      regolare = statSync(file).isFile();
    } catch {
      continue;
    }
    if (!regolare) continue;
    try {
      accessSync(file, constants.X_OK);
    } catch {
      throw new ErroreBinario(helper, provati, "non-eseguibile");
    }
    return file;
  }
  throw new ErroreBinario(helper, provati, "mancante");
}

/** The child's environment: the app's own, with MAC_SIMULATO only when asked for. */
export function AmbienteFiglio(opzioni: OpzioniHelper): NodeJS.ProcessEnv {
  const ambiente: NodeJS.ProcessEnv = { ...process.env };
  delete ambiente.MAC_SIMULATO;
  if (opzioni.macSimulato !== undefined) ambiente.MAC_SIMULATO = opzioni.macSimulato;
  return ambiente;
}
