// A stand-in for the Electron app: starts the long-running helpers, reports
// their process ids, and on the first line of its input quits either through
// `chiudiTutti` (then waits for Node to run out of work by itself) or with a
// bare process.exit while they run.
import { writeSync } from "node:fs";
import { captorio, chiudiTutti, figliInVita, Guardia, Vedetta } from "../src";

async function Principale(): Promise<void> {
  const [cartella, macSimulato, diario, modo] = process.argv.slice(2);
  if (!cartella || !macSimulato || !diario || (modo !== "chiudi" && modo !== "esci")) {
    throw new Error("uso: app_di_prova <binari> <mac> <diario> chiudi|esci");
  }
  const opzioni = { cartella, macSimulato };
  const guardia = await Guardia.avvia({ ...opzioni, diario });
  await guardia.muta();
  const vedetta = Vedetta.avvia(opzioni);
  await vedetta.prossimo();
  const flusso = captorio.stream(opzioni);
  await flusso.intestazione;
  flusso.resume();
  process.stdout.write(`${JSON.stringify({ pid: [guardia.pid, vedetta.pid, process.pid] })}\n`);
  process.stdin.once("data", () => {
    process.stdin.destroy();
    if (modo === "esci") {
      // Runs after the package's own exit listener, and holds the process (and
      // so the helpers' pipes and parent) alive a little longer: whatever ends
      // the helpers meanwhile is the package, not their watch on the parent.
      process.on("exit", () => {
        writeSync(1, `${JSON.stringify({ uscendo: true })}\n`);
        const fine = Date.now() + 3000;
        while (Date.now() < fine) {
          // Busy: no event loop in an exit listener.
        }
      });
      process.exit(0);
    }
    void chiudiTutti().then(() => process.stdout.write(`${JSON.stringify({ figli: figliInVita() })}\n`));
  });
}

Principale().catch((e: unknown) => {
  process.stderr.write(`${String(e)}\n`);
  process.exit(1);
});
