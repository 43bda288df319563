// The output switch: the list of output devices and the change of the default.
import { OpzioniHelper } from "./binari";
import { EseguiUnaVolta } from "./figli";

export interface Uscita {
  /** The device's audio object id. */
  id: number;
  nome: string;
  /** True for the current default output. */
  predefinita: boolean;
}

export type MotivoInstradino = "fallito" | "non-trovato" | "uso" | "sconosciuto";

/** What each exit code of instradino means. */
export const kCodiciInstradino: Readonly<Record<number, MotivoInstradino>> = {
  1: "fallito",
  2: "non-trovato",
  64: "uso",
};

/** A list or a switch that did not succeed: `motivo` from the exit code, `messaggio` the helper's own line. */
export class ErroreInstradino extends Error {
  constructor(
    readonly motivo: MotivoInstradino,
    readonly codice: number | null,
    readonly stderr: string,
  ) {
    super(stderr.trim() || `instradino: ${motivo} (codice ${codice ?? "-"})`);
    this.name = "ErroreInstradino";
  }
}

function Errore(codice: number | null, stderr: string): ErroreInstradino {
  return new ErroreInstradino((codice !== null && kCodiciInstradino[codice]) || "sconosciuto", codice, stderr);
}

/** Parses the lines of `instradino list`: id, tab, name, and a tab and "*" for the default. */
export function leggiUscite(testo: string): Uscita[] {
  const uscite: Uscita[] = [];
  for (const riga of testo.split("\n")) {
    if (riga === "") continue;
    const campi = riga.split("\t");
    const id = Number(campi[0]);
    if (campi.length < 2 || !Number.isInteger(id)) continue;
    const predefinita = campi.length >= 3 && campi[campi.length - 1] === "*";
    const nome = campi.slice(1, predefinita ? -1 : undefined).join("\t");
    uscite.push({ id, nome, predefinita });
  }
  return uscite;
}

/** The output devices, in the system's order. */
export async function list(opzioni: OpzioniHelper = {}): Promise<Uscita[]> {
  const esito = await EseguiUnaVolta("instradino", ["list"], opzioni, 10000);
  if (esito.codice !== 0) throw Errore(esito.codice, esito.err);
  return leggiUscite(esito.out.toString("utf8"));
}

const kPrefissoSet = "uscita → ";

/** Makes the first output whose name contains `frammento` (any case) the default; resolves with its name. */
export async function set(frammento: string, opzioni: OpzioniHelper = {}): Promise<string> {
  const esito = await EseguiUnaVolta("instradino", ["set", frammento], opzioni, 10000);
  const out = esito.out.toString("utf8");
  if (esito.codice !== 0 || !out.startsWith(kPrefissoSet)) throw Errore(esito.codice, esito.err);
  return out.slice(kPrefissoSet.length).replace(/\n$/, "");
}
