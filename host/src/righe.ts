// Lines out of a byte stream that arrives in arbitrary pieces: a line split
// across two reads (or a UTF-8 character split inside it) is joined before it
// is decoded.
export class DivisoreRighe {
  private resto: Buffer = Buffer.alloc(0);

  /** The complete lines in `pezzo` and whatever was held back, without their '\n'. */
  aggiungi(pezzo: Buffer): string[] {
    const dati = this.resto.length === 0 ? pezzo : Buffer.concat([this.resto, pezzo]);
    const righe: string[] = [];
    let inizio = 0;
    for (let fine = dati.indexOf(0x0a, inizio); fine !== -1; fine = dati.indexOf(0x0a, inizio)) {
      righe.push(dati.subarray(inizio, fine).toString("utf8"));
      inizio = fine + 1;
    }
    this.resto = Buffer.from(dati.subarray(inizio));
    return righe;
  }

  /** What is left after the stream ended: an unterminated last line, if any. */
  fine(): string[] {
    const resto = this.resto;
    this.resto = Buffer.alloc(0);
    return resto.length === 0 ? [] : [resto.toString("utf8")];
  }
}
