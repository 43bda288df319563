// The meeting mute judge as an object that emits its verdicts.
import { ChildProcess } from "node:child_process";
import { EventEmitter } from "node:events";
import { OpzioniHelper } from "./binari";
import { AttendiFine, AvviaFiglio, Deregistra, EseguiUnaVolta, FineFiglio, Registra, Termina } from "./figli";
import { DivisoreRighe } from "./righe";

export type StatoVerdetto = "muto" | "attivo" | "sconosciuto" | "zoom_assente" | "permesso_mancante";

/** One verdict line: the state and where it comes from ("" when there is no source). */
export interface Verdetto {
  stato: StatoVerdetto;
  fonte: string;
}

/** A verdict line as a typed value; undefined when it is not one. */
export function leggiVerdetto(testo: string): Verdetto | undefined {
  try {
    const v = JSON.parse(testo) as { stato?: unknown; fonte?: unknown } | null;
    if (typeof v !== "object" || v === null || typeof v.stato !== "string") return undefined;
    return { stato: v.stato as StatoVerdetto, fonte: typeof v.fonte === "string" ? v.fonte : "" };
  } catch {
    return undefined;
  }
}

export interface UscitaVedetta extends FineFiglio {
  /** False when the watcher died without being asked to. */
  attesa: boolean;
}

export interface EventiVedetta {
  /** Every verdict line: on a change at once, an unchanged one about once a second. */
  verdetto: [Verdetto];
  uscita: [UscitaVedetta];
  anomalia: [string];
}

/** The running `vedettino`. */
export class Vedetta extends EventEmitter<EventiVedetta> {
  private ultimo?: Verdetto;
  private chiesta = false;
  private readonly fine: Promise<UscitaVedetta>;

  private constructor(private readonly figlio: ChildProcess) {
    super();
    const divisore = new DivisoreRighe();
    figlio.stdout?.on("data", (b: Buffer) => {
      for (const testo of divisore.aggiungi(b)) {
        const v = leggiVerdetto(testo);
        if (!v) {
          this.emit("anomalia", testo);
          continue;
        }
        this.ultimo = v;
        this.emit("verdetto", v);
      }
    });
    // vedettino writes nothing on standard error; drained all the same.
    figlio.stderr?.resume();
    Registra(this);
    this.fine = AttendiFine(figlio).then((f) => {
      Deregistra(this);
      const uscita = { ...f, attesa: this.chiesta };
      this.emit("uscita", uscita);
      return uscita;
    });
  }

  /** Starts the watcher; verdicts arrive as 'verdetto' events. */
  static avvia(opzioni: OpzioniHelper = {}): Vedetta {
    return new Vedetta(AvviaFiglio("vedettino", [], opzioni));
  }

  get ultimoVerdetto(): Verdetto | undefined {
    return this.ultimo;
  }

  get pid(): number | undefined {
    return this.figlio.exitCode === null && this.figlio.signalCode === null ? this.figlio.pid : undefined;
  }

  /** The next verdict whose state is `stato` (or any next verdict without it). */
  prossimo(stato?: StatoVerdetto): Promise<Verdetto> {
    return new Promise((risolvi, rifiuta) => {
      const suVerdetto = (v: Verdetto) => {
        if (stato !== undefined && v.stato !== stato) return;
        this.off("verdetto", suVerdetto);
        this.off("uscita", suUscita);
        risolvi(v);
      };
      const suUscita = () => {
        this.off("verdetto", suVerdetto);
        rifiuta(new Error("vedettino è uscito"));
      };
      this.on("verdetto", suVerdetto);
      this.once("uscita", suUscita);
    });
  }

  /** Ends the watcher (it keeps no state, so SIGTERM is its clean end). */
  chiudi(): Promise<UscitaVedetta> {
    this.chiesta = true;
    void Termina(this.figlio, 2000);
    return this.fine;
  }
}

/** One reading, one verdict ("--una-volta"). */
export async function unaVolta(opzioni: OpzioniHelper = {}): Promise<Verdetto> {
  const esito = await EseguiUnaVolta("vedettino", ["--una-volta"], opzioni, 10000);
  const v = leggiVerdetto(esito.out.toString("utf8").split("\n")[0] ?? "");
  if (esito.codice !== 0 || !v) throw new Error(`vedettino --una-volta fallito (codice ${esito.codice ?? "-"})`);
  return v;
}
