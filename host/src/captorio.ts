// The system audio capture: the probe, the PCM stream as whole frames of
// Float32Array with back-pressure, the WAV bench, and the exit codes' meaning.
import { ChildProcess } from "node:child_process";
import { endianness } from "node:os";
import { Readable } from "node:stream";
import { OpzioniHelper } from "./binari";
import { AttendiFine, AvviaFiglio, Deregistra, EseguiUnaVolta, FineFiglio, Registra, Termina } from "./figli";

export type TipoEsitoCaptorio =
  | "fine"
  | "wav-fallito"
  | "uso"
  | "macos-vecchio"
  | "tap-fallito"
  | "formato-tap"
  | "risorse"
  | "formato-cambiato"
  | "segnale"
  | "sconosciuto";

/** What each exit code of captorio means; the one table the package reads them by. */
export const kCodiciCaptorio: Readonly<Record<number, { tipo: TipoEsitoCaptorio; significato: string }>> = {
  0: { tipo: "fine", significato: "fine normale" },
  1: { tipo: "wav-fallito", significato: "wav: nessun frame catturato, memoria esaurita o file non apribile" },
  2: { tipo: "uso", significato: "comando sconosciuto" },
  10: { tipo: "macos-vecchio", significato: "serve macOS 14.2 o successivo" },
  11: {
    tipo: "tap-fallito",
    significato: "creazione del tap o lettura del suo formato fallita (permesso di registrazione dell'audio di sistema?)",
  },
  12: { tipo: "formato-tap", significato: "il formato del tap non è PCM float a 32 bit" },
  13: { tipo: "risorse", significato: "risorse: ring, aggregate device, stdout non bloccante o thread del consumer" },
  14: { tipo: "formato-cambiato", significato: "cambiata l'uscita predefinita: il formato è cambiato o la ricostruzione è fallita" },
};

/** How a captorio run ended. */
export interface EsitoCaptorio extends FineFiglio {
  tipo: TipoEsitoCaptorio;
  significato: string;
  /** The last lines of the helper's diagnostics. */
  stderr: string;
}

export function esitoDi(fine: FineFiglio, stderr: string): EsitoCaptorio {
  if (fine.codice === null) {
    const significato = fine.segnale ? `terminato dal segnale ${fine.segnale}` : "non avviato";
    return { ...fine, tipo: fine.segnale ? "segnale" : "sconosciuto", significato, stderr };
  }
  const voce = kCodiciCaptorio[fine.codice] ?? { tipo: "sconosciuto" as const, significato: `codice ${fine.codice}` };
  return { ...fine, ...voce, stderr };
}

/** A captorio run that did not succeed; `esito` carries the code and its meaning. */
export class ErroreCaptorio extends Error {
  constructor(readonly esito: EsitoCaptorio) {
    super(`captorio: ${esito.significato} (codice ${esito.codice ?? "-"})`);
    this.name = "ErroreCaptorio";
  }
}

export interface Probe {
  sampleRate: number;
  channels: number;
}

/** Opens and closes the tap once (the permission question comes now), and reports its format. */
export async function probe(opzioni: OpzioniHelper = {}): Promise<Probe> {
  const esito = await EseguiUnaVolta("captorio", ["probe"], opzioni, 10000);
  const fine = esitoDi(esito, esito.err);
  if (esito.codice !== 0) throw new ErroreCaptorio(fine);
  try {
    const v = JSON.parse(esito.out.toString("utf8")) as { probe?: unknown; sampleRate?: unknown; channels?: unknown };
    if (v.probe === "ok" && typeof v.sampleRate === "number" && typeof v.channels === "number") {
      return { sampleRate: v.sampleRate, channels: v.channels };
    }
  } catch {
    // Reported below.
  }
  throw new ErroreCaptorio({ ...fine, tipo: "sconosciuto", significato: "riga del probe illeggibile" });
}

export interface EsitoWav {
  file: string;
  /** Frames written, from the helper's summary line. */
  frame?: number;
}

/** The WAV bench: `secondi` of capture into `file` (32-bit float). */
export async function wav(secondi: number, file: string, opzioni: OpzioniHelper = {}): Promise<EsitoWav> {
  const esito = await EseguiUnaVolta("captorio", ["wav", String(secondi), file], opzioni, secondi * 1000 + 15000);
  if (esito.codice !== 0) throw new ErroreCaptorio(esitoDi(esito, esito.err));
  const m = /— frame=(\d+) /.exec(esito.err);
  return m ? { file, frame: Number(m[1]) } : { file };
}

/** The header line that opens the stream. */
export interface Intestazione {
  proto: number;
  sampleRate: number;
  channels: number;
  format: string;
}

const kMaxIntestazione = 128;
const kCodaStderr = 4096;
const kLittleEndian = endianness() === "LE";

/**
 * The running `captorio stream`: a Readable in object mode whose items are
 * Float32Array chunks of whole interleaved frames (never a frame split across
 * two chunks, whatever the pipe delivers). The header comes first, as the
 * 'intestazione' event and the `intestazione` promise; the end, as `esito`
 * (also the 'esito' event). Breaking out of a `for await` ends the capture.
 */
export class FlussoCaptorio extends Readable {
  readonly intestazione: Promise<Intestazione>;
  readonly esito: Promise<EsitoCaptorio>;
  private testa?: Intestazione;
  private bytesTesta = Buffer.alloc(0);
  private resto = Buffer.alloc(0);
  private stderr = "";
  private scarta = false;

  constructor(private readonly figlio: ChildProcess) {
    super({ objectMode: true, highWaterMark: 16 });
    let daTesta: { risolvi(i: Intestazione): void; rifiuta(e: Error): void } | undefined;
    this.intestazione = new Promise((risolvi, rifiuta) => (daTesta = { risolvi, rifiuta }));
    // Nobody may ask for it (a stream that fails at once): no unhandled rejection.
    this.intestazione.catch(() => undefined);
    const uscita = figlio.stdout;
    uscita?.on("data", (b: Buffer) => {
      if (this.scarta) return;
      if (!this.testa) {
        this.bytesTesta = Buffer.concat([this.bytesTesta, b]);
        const a = this.bytesTesta.indexOf(0x0a);
        if (a === -1) {
          if (this.bytesTesta.length > kMaxIntestazione) this.guasto("intestazione troppo lunga o mancante");
          return;
        }
        const i = LeggiIntestazione(this.bytesTesta.subarray(0, a).toString("utf8"));
        if (!i) {
          this.guasto("intestazione illeggibile");
          return;
        }
        this.testa = i;
        daTesta?.risolvi(i);
        this.emit("intestazione", i);
        b = this.bytesTesta.subarray(a + 1);
        this.bytesTesta = Buffer.alloc(0);
      }
      this.accogli(b);
    });
    uscita?.on("end", () => {
      if (!this.scarta) this.push(null);
    });
    figlio.stderr?.on("data", (b: Buffer) => {
      this.stderr = (this.stderr + b.toString("utf8")).slice(-kCodaStderr);
    });
    Registra(this);
    this.esito = AttendiFine(figlio).then((fine) => {
      Deregistra(this);
      const esito = esitoDi(fine, this.stderr);
      if (!this.testa) daTesta?.rifiuta(new ErroreCaptorio(esito));
      this.emit("esito", esito);
      if (!this.readableEnded && !this.destroyed && this.scarta) this.push(null);
      return esito;
    });
  }

  /** Bytes left over after the last whole frame when the stream ended (0 on a clean end). */
  get byteIncompleti(): number {
    return this.resto.length;
  }

  /** Ends the capture (SIGTERM, which captorio answers with a clean exit 0). */
  chiudi(): Promise<EsitoCaptorio> {
    this.scarta = true;
    // What is still in the pipe is dropped, so the helper is never held up by
    // a full pipe while it tears down.
    this.figlio.stdout?.resume();
    void Termina(this.figlio, 3000);
    return this.esito;
  }

  override _read(): void {
    this.figlio.stdout?.resume();
  }

  override _destroy(errore: Error | null, fatto: (e?: Error | null) => void): void {
    void this.chiudi();
    fatto(errore);
  }

  private accogli(b: Buffer): void {
    const testa = this.testa;
    if (!testa || b.length === 0) return;
    const dati = this.resto.length === 0 ? b : Buffer.concat([this.resto, b]);
    const bytesFrame = 4 * testa.channels;
    const interi = dati.length - (dati.length % bytesFrame);
    this.resto = Buffer.from(dati.subarray(interi));
    if (interi === 0) return;
    const campioni = new Float32Array(interi / 4);
    if (kLittleEndian) {
      new Uint8Array(campioni.buffer).set(dati.subarray(0, interi));
    } else {
      for (let i = 0; i < campioni.length; i++) campioni[i] = dati.readFloatLE(i * 4);
    }
    if (!this.push(campioni)) this.figlio.stdout?.pause();
  }

  private guasto(motivo: string): void {
    this.destroy(new Error(`captorio: ${motivo}`));
  }
}

function LeggiIntestazione(testo: string): Intestazione | undefined {
  try {
    const v = JSON.parse(testo) as Partial<Intestazione> | null;
    if (
      v &&
      typeof v.sampleRate === "number" &&
      typeof v.channels === "number" &&
      Number.isInteger(v.channels) &&
      v.channels > 0 &&
      v.format === "f32le"
    ) {
      const proto = typeof v.proto === "number" ? v.proto : 1;
      return { proto, sampleRate: v.sampleRate, channels: v.channels, format: v.format };
    }
  } catch {
    // Reported by the caller.
  }
  return undefined;
}

/** Starts `captorio stream`. */
export function stream(opzioni: OpzioniHelper = {}): FlussoCaptorio {
  const figlio = AvviaFiglio("captorio", ["stream"], opzioni);
  figlio.stdin?.end();
  return new FlussoCaptorio(figlio);
}
