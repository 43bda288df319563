// Each helper once, as the app's main process drives them. With MAC_SIMULATO
// set, against that simulated Mac: `node dist/esempio/esempio.js <binari>`.
import { captorio, chiudiTutti, Guardia, instradino, Vedetta } from "../src";

async function Esempio(): Promise<void> {
  const opzioni = { cartella: process.argv[2], macSimulato: process.env.MAC_SIMULATO };

  // instradino: the outputs, then the headphones as the default.
  for (const u of await instradino.list(opzioni)) {
    console.log(`uscita: ${u.nome}${u.predefinita ? " (predefinita)" : ""}`);
  }
  console.log(`ora suona su: ${await instradino.set("cuffie", opzioni)}`);

  // zittofono: mute, unmute, close (the guard unmutes what it muted on the way out).
  const guardia = await Guardia.avvia(opzioni);
  guardia.on("uscita", (u) => {
    if (u.attesa) return;
    console.log(`la guardia è morta (${u.segnale ?? u.codice}): riavvio`);
    guardia.riavvia().catch((e: unknown) => console.error(e));
  });
  const mutato = await guardia.muta();
  console.log(`${mutato.evento}: ${mutato.dispositivi.join(", ")}`);
  const riattivato = await guardia.riattiva();
  console.log(`${riattivato.evento}: muto=${riattivato.muto}`);
  const uscita = await guardia.chiudi();
  console.log(`guardia chiusa: ${uscita.riga?.dettagli}`);

  // vedettino: the first verdict about the meeting.
  const vedetta = Vedetta.avvia(opzioni);
  const v = await vedetta.prossimo();
  console.log(`zoom: ${v.stato}${v.fonte ? ` (da ${v.fonte})` : ""}`);

  // captorio: the probe, then one second of the stream.
  const p = await captorio.probe(opzioni);
  console.log(`probe: ${p.sampleRate} Hz, ${p.channels} canali`);
  const flusso = captorio.stream(opzioni);
  const testa = await flusso.intestazione;
  let frame = 0;
  let energia = 0;
  for await (const pezzo of flusso as AsyncIterable<Float32Array>) {
    for (const x of pezzo) energia += x * x;
    frame += pezzo.length / testa.channels;
    if (frame >= testa.sampleRate) break; // leaving the loop ends the capture
  }
  const esito = await flusso.esito;
  const rms = Math.sqrt(energia / (frame * testa.channels)).toFixed(3);
  console.log(`stream: ${frame} frame a ${testa.sampleRate} Hz, rms ${rms}, ${esito.significato} (${esito.codice})`);

  await chiudiTutti();
}

Esempio().catch((e: unknown) => {
  console.error(e);
  process.exitCode = 1;
});
