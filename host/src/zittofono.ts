// The microphone mute guard as an object: its command words as promises, its
// JSON status lines as typed events, its death reported, its restart safe.
import { ChildProcess } from "node:child_process";
import { EventEmitter } from "node:events";
import { OpzioniHelper } from "./binari";
import { AttendiFine, AvviaFiglio, Deregistra, EseguiUnaVolta, FineFiglio, Registra, Termina } from "./figli";
import { DivisoreRighe } from "./righe";

/** The ten members every status line carries. */
export interface StatoZittofono {
  muto: boolean;
  disponibile: boolean;
  motivo: string;
  dispositivi: string[];
  esterni: string[];
  pendenti: string[];
  bloccati: string[];
  accesi_in_uso: string[];
  bloccati_in_uso: string[];
  errori: string[];
}

export type EventoZittofono =
  | "avvio"
  | "mutato"
  | "rifiutato"
  | "riattivato"
  | "riattivazione-fallita"
  | "pendente"
  | "esterni-riattivati"
  | "stato"
  | "riacceso"
  | "uscita"
  | "ripristino";

/** One status line: the status, the event word (null for a line without one) and its details. */
export interface RigaZittofono extends StatoZittofono {
  evento: EventoZittofono | null;
  dettagli: string;
}

/** The line of a restore run, with the number of journal entries it adopted. */
export interface RigaRipristino extends RigaZittofono {
  adottate: number;
}

const kListe = ["dispositivi", "esterni", "pendenti", "bloccati", "accesi_in_uso", "bloccati_in_uso", "errori"] as const;

function Testi(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

/**
 * A status line as a typed value; undefined when the text is no JSON object.
 * Missing members take their empty value, so the guard's fixed fallback line
 * ({"errori":["stato illeggibile"],"muto":false}) still arrives as a status.
 */
export function leggiRigaZittofono(testo: string): RigaZittofono | undefined {
  let v: unknown;
  try {
    v = JSON.parse(testo);
  } catch {
    return undefined;
  }
  if (typeof v !== "object" || v === null || Array.isArray(v)) return undefined;
  const o = v as Record<string, unknown>;
  const riga: RigaZittofono = {
    muto: o.muto === true,
    disponibile: o.disponibile === true,
    motivo: typeof o.motivo === "string" ? o.motivo : "",
    dispositivi: [],
    esterni: [],
    pendenti: [],
    bloccati: [],
    accesi_in_uso: [],
    bloccati_in_uso: [],
    errori: [],
    evento: typeof o.evento === "string" ? (o.evento as EventoZittofono) : null,
    dettagli: typeof o.dettagli === "string" ? o.dettagli : "",
  };
  for (const k of kListe) riga[k] = Testi(o[k]);
  return riga;
}

/** The guard's end as the app sees it. */
export interface UscitaGuardia extends FineFiglio {
  /** False when the guard died without being asked to (a crash, a kill from outside). */
  attesa: boolean;
  /** The "uscita" line, when the guard managed to print it. */
  riga?: RigaZittofono;
  /** The last lines the guard wrote on standard error. */
  stderr: string;
}

export interface OpzioniGuardia extends OpzioniHelper {
  /** The journal folder ("--diario"); the guard's own default without it. */
  diario?: string;
  /** How long `chiudi` waits for the "uscita" line and the exit before SIGTERM; 3000 ms by default. */
  scadenzaChiusuraMs?: number;
}

/** A request that cannot be answered because the guard is not running. */
export class ErroreGuardia extends Error {
  constructor(messaggio: string, readonly uscita?: UscitaGuardia) {
    super(messaggio);
    this.name = "ErroreGuardia";
  }
}

type Parola = "muta" | "riattiva" | "riattiva-tutto" | "commuta" | "riattiva-esterni" | "stato";

// The events that answer each word. The guard handles its input one line at a
// time and in order, so each word is followed by "stato": the line of that
// word's own event, if any came, or else that "stato" line, answers it. A
// "riattiva" that changed nothing prints no line of its own.
const kRisposte: Record<Parola, readonly EventoZittofono[]> = {
  muta: ["mutato", "rifiutato"],
  riattiva: ["riattivato", "riattivazione-fallita"],
  "riattiva-tutto": ["riattivato", "pendente", "riattivazione-fallita"],
  commuta: ["mutato", "rifiutato", "riattivato", "pendente", "riattivazione-fallita"],
  "riattiva-esterni": ["esterni-riattivati"],
  stato: [],
};

interface Richiesta {
  eventi: readonly EventoZittofono[];
  risposta?: RigaZittofono;
  risolvi(r: RigaZittofono): void;
  rifiuta(e: Error): void;
}

export interface EventiGuardia {
  /** Every status line, in order. */
  riga: [RigaZittofono];
  /** The guard exited; `attesa` false for an unexpected death. */
  uscita: [UscitaGuardia];
  /** A line on standard output that is no status line. */
  anomalia: [string];
}

const kCodaStderr = 4096;

/**
 * The running `zittofono`. Start it with `Guardia.avvia`; every status line is a
 * 'riga' event; the command methods resolve with the line that answers them.
 */
export class Guardia extends EventEmitter<EventiGuardia> {
  private figlio?: ChildProcess;
  private richieste: Richiesta[] = [];
  private ultima?: RigaZittofono;
  private chiusura?: Promise<UscitaGuardia>;
  private stderr = "";
  private rigaUscita?: RigaZittofono;
  private chiesta = false;

  private constructor(private readonly opzioni: OpzioniGuardia) {
    super();
  }

  /** Starts the guard; resolves with its "avvio" line. */
  static async avvia(opzioni: OpzioniGuardia = {}): Promise<Guardia> {
    const g = new Guardia(opzioni);
    await g.parti();
    return g;
  }

  /** The last status line received. */
  get ultimaRiga(): RigaZittofono | undefined {
    return this.ultima;
  }

  /** The helper's process id while it runs. */
  get pid(): number | undefined {
    return this.inVita() ? this.figlio?.pid : undefined;
  }

  inVita(): boolean {
    return this.figlio !== undefined && this.figlio.exitCode === null && this.figlio.signalCode === null;
  }

  muta(): Promise<RigaZittofono> {
    return this.comanda("muta");
  }
  riattiva(): Promise<RigaZittofono> {
    return this.comanda("riattiva");
  }
  riattivaTutto(): Promise<RigaZittofono> {
    return this.comanda("riattiva-tutto");
  }
  commuta(): Promise<RigaZittofono> {
    return this.comanda("commuta");
  }
  riattivaEsterni(): Promise<RigaZittofono> {
    return this.comanda("riattiva-esterni");
  }
  stato(): Promise<RigaZittofono> {
    return this.comanda("stato");
  }

  /**
   * Closes standard input (the guard unmutes what it muted and prints "uscita"),
   * waits for the exit, and sends SIGTERM if it has not come by the deadline.
   */
  chiudi(): Promise<UscitaGuardia> {
    this.chiesta = true;
    const figlio = this.figlio;
    if (!figlio || !this.chiusura) return Promise.resolve({ codice: null, segnale: null, attesa: true, stderr: "" });
    if (this.inVita()) {
      figlio.stdin?.end();
      const scadenza = this.opzioni.scadenzaChiusuraMs ?? 3000;
      const timer = setTimeout(() => void Termina(figlio, scadenza), scadenza);
      void this.chiusura.finally(() => clearTimeout(timer));
    }
    return this.chiusura;
  }

  /**
   * After an unexpected death: runs the restore (so the dead guard's mutes are
   * undone from its journal), then starts a new guard in this same object, so
   * the listeners stay attached. Resolves with the restore's line.
   */
  async riavvia(): Promise<RigaRipristino> {
    if (this.inVita()) throw new ErroreGuardia("la guardia è ancora in vita");
    if (this.chiusura) await this.chiusura;
    const ripristino = await ripristina({ ...this.opzioni });
    await this.parti();
    return ripristino.riga;
  }

  private async parti(): Promise<void> {
    const argomenti = this.opzioni.diario !== undefined ? ["--diario", this.opzioni.diario] : [];
    const figlio = AvviaFiglio("zittofono", argomenti, this.opzioni);
    this.figlio = figlio;
    this.chiesta = false;
    this.stderr = "";
    this.rigaUscita = undefined;
    const divisore = new DivisoreRighe();
    let avvio: ((r: RigaZittofono) => void) | undefined;
    const avviato = new Promise<RigaZittofono>((risolvi) => (avvio = risolvi));
    figlio.stdout?.on("data", (b: Buffer) => {
      for (const testo of divisore.aggiungi(b)) {
        const riga = leggiRigaZittofono(testo);
        if (!riga) {
          this.emit("anomalia", testo);
          continue;
        }
        if (riga.evento === "avvio" && avvio) {
          avvio(riga);
          avvio = undefined;
        }
        this.ricevi(riga);
      }
    });
    figlio.stderr?.on("data", (b: Buffer) => {
      this.stderr = (this.stderr + b.toString("utf8")).slice(-kCodaStderr);
    });
    Registra(this);
    this.chiusura = AttendiFine(figlio).then((fine) => {
      Deregistra(this);
      const uscita: UscitaGuardia = { ...fine, attesa: this.chiesta, stderr: this.stderr };
      if (this.rigaUscita) uscita.riga = this.rigaUscita;
      const pendenti = this.richieste;
      this.richieste = [];
      for (const r of pendenti) r.rifiuta(new ErroreGuardia("la guardia è uscita prima di rispondere", uscita));
      this.emit("uscita", uscita);
      return uscita;
    });
    const primo = await Promise.race([avviato, this.chiusura]);
    if (!("evento" in primo)) {
      throw new ErroreGuardia(
        `zittofono è uscito all'avvio (codice ${primo.codice ?? "-"}, segnale ${primo.segnale ?? "-"}): ${primo.stderr}`,
        primo,
      );
    }
  }

  private ricevi(riga: RigaZittofono): void {
    this.ultima = riga;
    if (riga.evento === "uscita") this.rigaUscita = riga;
    const testa = this.richieste[0];
    if (testa) {
      if (riga.evento === "stato") {
        this.richieste.shift();
        testa.risolvi(testa.risposta ?? riga);
      } else if (testa.risposta === undefined && riga.evento !== null && testa.eventi.includes(riga.evento)) {
        testa.risposta = riga;
      }
    }
    this.emit("riga", riga);
  }

  private comanda(parola: Parola): Promise<RigaZittofono> {
    const figlio = this.figlio;
    if (!figlio || !this.inVita() || this.chiesta || !figlio.stdin?.writable) {
      return Promise.reject(new ErroreGuardia("la guardia non è in esecuzione"));
    }
    return new Promise((risolvi, rifiuta) => {
      this.richieste.push({ eventi: kRisposte[parola], risolvi, rifiuta });
      figlio.stdin?.write(parola === "stato" ? "stato\n" : `${parola}\nstato\n`);
    });
  }
}

export interface OpzioniRipristino extends OpzioniHelper {
  diario?: string;
  /** Also adopt journals whose owner is still alive ("--forza"). */
  forza?: boolean;
  /** Unmute everything, external mutes included ("--esterni"). */
  esterni?: boolean;
}

export interface EsitoRipristino {
  riga: RigaRipristino;
  /** 0 when everything came back; 1 when something stays muted or the journal failed. */
  codice: number;
}

/** One restore run ("--ripristina"). Rejects when the helper prints no status line. */
export async function ripristina(opzioni: OpzioniRipristino = {}): Promise<EsitoRipristino> {
  const argomenti = ["--ripristina"];
  if (opzioni.diario !== undefined) argomenti.push("--diario", opzioni.diario);
  if (opzioni.forza) argomenti.push("--forza");
  if (opzioni.esterni) argomenti.push("--esterni");
  const esito = await EseguiUnaVolta("zittofono", argomenti, opzioni, 10000);
  const testo = esito.out.toString("utf8").split("\n")[0] ?? "";
  const riga = leggiRigaZittofono(testo);
  if (!riga || esito.codice === null) {
    throw new ErroreGuardia(`ripristino fallito (codice ${esito.codice ?? "-"}): ${esito.err}`);
  }
  let adottate = 0;
  try {
    const n = (JSON.parse(testo) as { adottate?: unknown }).adottate;
    if (typeof n === "number") adottate = n;
  } catch {
    // Already parsed above.
  }
  return { riga: { ...riga, adottate }, codice: esito.codice };
}

/** One input device as "--elenco" lists it. */
export interface DispositivoElenco {
  uid: string;
  nome: string;
  vero: boolean;
  ha_muto: boolean;
  elementi: number[];
  muto: boolean | null;
  predefinito: boolean;
  in_ascolto: boolean;
}

/** The input devices the guard sees ("--elenco"). */
export async function elenco(opzioni: OpzioniHelper = {}): Promise<DispositivoElenco[]> {
  const esito = await EseguiUnaVolta("zittofono", ["--elenco"], opzioni, 10000);
  if (esito.codice !== 0) throw new ErroreGuardia(`elenco fallito (codice ${esito.codice ?? "-"}): ${esito.err}`);
  const v: unknown = JSON.parse(esito.out.toString("utf8"));
  if (!Array.isArray(v)) throw new ErroreGuardia("elenco illeggibile");
  return v as DispositivoElenco[];
}
