// Scenarios 18 to 26: unmutes that a driver ignores, journal errors during an
// unmute, the two pure rules, listening by other apps, the unblock window and
// the JSON line.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autotest/autotest_scenari.h"
#include "hal/dispositivo.h"
#include "piattaforma/audio.h"
#include "motore/riga_json.h"

namespace zittofono::autotest_scenari {

using namespace autotest_banco;

namespace {


// The built-in microphone muted by the engine, then deaf to the unmute.
void MutaEPoiDisobbedisci(FintoHal& hal, Scena& s) {
  (void)s.muto.muta();
  // Disobedience is set only after muta(), so the mute itself succeeds and its journal entry
  // exists before riattiva() fails on that mic.
  Cambia(hal, kUidMicInterno, [](D& d) { d.obbedisce = false; });
  s.muto.riattiva();
}

// Restores obedience so that the next giro() or riattivaDevur() can finally unmute the mic.
void Obbedisci(FintoHal& hal) {
  Cambia(hal, kUidMicInterno, [](D& d) { d.obbedisce = true; });
}

// One comparable string from the blocked count and the built-in mic's mute, for example "0
// bloccati, muto false" once the unmute lands.
std::string BloccatiEMuto(FintoHal& hal, const Muto& m) {
  return std::to_string(m.bloccati().size()) + " bloccati, muto " + Testo(hal.muto(kUidMicInterno));
}

// An unmute the driver ignores: the mic really stays muted, it is listed under bloccati, its
// journal file stays on disk and the explanation names where to act.
void RiattivazioneFallita(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  MutaEPoiDisobbedisci(hal, s);
  b.atteso("R1: riattivazione fallita → bloccati", TestoLista(Lista(s.muto.stato(), "bloccati")),
           TestoLista({"Microfono MacBook Air"}));
  b.atteso("R1: il microfono è davvero ancora muto", Testo(hal.muto(kUidMicInterno)), "true");
  // Exactly one file: the journal keeps the entry while the unmute has not been confirmed.
  b.atteso("R1: resta nel diario", Testo(std::int64_t(b.file(c).size())), "1");
  b.atteso("R1: il perché dice cosa fare",
           Testo(s.muto.PercheBloccati().find("Configurazione MIDI Audio") != std::string::npos),
           "true");
  (void)s.muto.giro();
  // giro() retries the unmute, but while the driver still ignores it the blocked count stays 1, so
  // the status never claims success.
  b.atteso("R1: il giro riprova ma non mente (ancora bloccato)",
           Testo(std::int64_t(s.muto.bloccati().size())), "1");
  Obbedisci(hal);
  (void)s.muto.giro();
  // Once the driver obeys, the next giro() clears the block and removes the journal.
  b.atteso("R1: al giro dopo, se il driver obbedisce, riattivato", BloccatiEMuto(hal, s.muto),
           "0 bloccati, muto false");
  b.atteso("R1: diario vuoto", TestoLista(b.file(c)), "[]");
}

void RiattivaDevurSblocca(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.Cartella(), 900001);
  MutaEPoiDisobbedisci(hal, s);
  Obbedisci(hal);
  // riattivaDevur() clears the block on its own once the driver obeys, without waiting for a
  // giro().
  s.muto.riattivaDevur();
  b.atteso("R1: «Riattiva» (riattivaDevur) toglie il blocco", BloccatiEMuto(hal, s.muto),
           "0 bloccati, muto false");
}

// A journal that cannot be updated during an unmute: the mic is unmuted anyway, the failure shows
// as one errors entry, and it disappears at the next successful write.
void DiarioNonAggiornabile(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  (void)s.muto.muta();
  // Set after muta(), so the mute's own journal write is not affected.
  s.disco.guasto = true;
  s.muto.riattiva();
  b.atteso("R2: diario non aggiornabile → errore detto",
           Testo(std::int64_t(Lista(s.muto.stato(), "errori").size())), "1");
  b.atteso("R2: il microfono però è riattivato", Testo(hal.muto(kUidMicInterno)), "false");
  // With the fault cleared, the giro() below is what brings the journal back in line with the
  // devices.
  s.disco.guasto = false;
  (void)s.muto.giro();
  b.atteso("R2: alla prima scrittura riuscita l'errore sparisce",
           Testo(std::int64_t(Lista(s.muto.stato(), "errori").size())), "0");
  b.atteso("R2: e il diario è in pari (vuoto)", TestoLista(b.file(c)), "[]");
}

// As the labels read the arguments (transport, default, in use): an unknown transport counts as a
// real microphone only when default or in use, a virtual one stays out even in use, and a USB one
// counts even when idle.
void TrasportoIgnoto(Banco& b) {
  b.atteso("R6: trasporto ignoto in uso = vero", Testo(MicrofonoVero(std::nullopt, false, true)),
           "true");
  b.atteso("R6: trasporto ignoto predefinito = vero", Testo(MicrofonoVero(std::nullopt, true, false)),
           "true");
  b.atteso("R6: trasporto ignoto inattivo = fuori", Testo(MicrofonoVero(std::nullopt, false, false)),
           "false");
  b.atteso("R6: virtuale in uso resta fuori",
           Testo(MicrofonoVero(piattaforma::transport::kVirtual, false, true)), "false");
  b.atteso("R6: USB inattivo = vero", Testo(MicrofonoVero(piattaforma::transport::kUSB, false, false)),
           "true");
}

// An unknown interface that is default and cannot be muted must make muta() refuse rather than
// report a mute that does not silence the default input.
void InterfacciaIgnotaPredefinita(Banco& b) {
  FintoHal hal({MicInterno(false), InterfacciaIgnota()});
  Scena s(hal, b.Cartella(), 900001);
  const std::optional<std::string> motivo = s.muto.muta();
  b.atteso(
      "R6: interfaccia ignota predefinita senza muto → il muto si rifiuta (niente falso «sei "
      "muto»)",
      motivo ? "rifiutato" : "ok", "rifiutato");
  b.atteso("R6: e il mic interno non viene mutato", Testo(hal.muto(kUidMicInterno)), "false");
}

// As the labels read the arguments (processes listed, processes answering IsRunningInput): the
// fallback is needed when the list is empty or nobody answers, and not when some do.
void RipiegoAscolto(Banco& b) {
  b.atteso("R7: lista processi vuota → ripiego", Testo(serveRipiegoAscolto(0, 0)), "true");
  b.atteso("R7: nessun processo dice IsRunningInput → ripiego",
           Testo(serveRipiegoAscolto(5, 0)), "true");
  b.atteso("R7: oggetti processo che rispondono → niente ripiego",
           Testo(serveRipiegoAscolto(5, 3)), "false");
}

void AscoltoDaAltri(Banco& b) {
  D usb = MicUsb();
  usb.inAscolto = true;  // another app listens
  D iphone = IPhone();
  // Listened to only by the host app: inAscolto is true but inAscoltoDaAltri is false, so it must
  // not appear in accesiInUso.
  iphone.inAscolto = true;  // only the host app listens
  iphone.inAscoltoDaAltri = false;
  FintoHal hal({MicInterno(), usb, iphone});
  Scena s(hal, b.Cartella(), 900001);
  (void)s.muto.giro();
  b.atteso("H2: accesi in uso = solo quello ascoltato da un'altra app",
           TestoLista(s.muto.accesiInUso()), TestoLista({"Mic USB"}));
  // The phone is made absent before muta() so that the mute goes through.
  Cambia(hal, "IPHONE", [](D& d) { d.presente = false; });
  b.atteso("H2: senza l'iPhone il muto si mette", EsitoMuta(s.muto.muta()), "ok");
  // The USB mic turns deaf after being muted, so riattiva() leaves it muted; being listened to and
  // still muted, it is what bloccatiInUso() reports.
  Cambia(hal, "USB", [](D& d) { d.obbedisce = false; });
  s.muto.riattiva();
  b.atteso("H2: bloccati in uso = il Mic USB (ascoltato e ancora muto)",
           TestoLista(s.muto.bloccatiInUso()), TestoLista({"Mic USB"}));
  // The explanation is taken while blocked and again after the unblock; both are searched together
  // for "ti sent", so neither wording appears in either state.
  const std::string perche = s.muto.PercheBloccati();
  Cambia(hal, "USB", [](D& d) { d.obbedisce = true; });
  s.muto.riattivaDevur();
  b.atteso("H2: il perché non dice mai «ti sente» né «non ti sentono»",
           Testo((perche + s.muto.PercheBloccati()).find("ti sent") != std::string::npos),
           "false");
}

// False while blocked, true right after riattivaDevur(), false with a 0 s window: the argument is
// the window length and the default is longer than zero.
void appenaSbloccato(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.Cartella(), 900001);
  MutaEPoiDisobbedisci(hal, s);
  b.atteso("H1: da bloccato non è «appena sbloccato»", Testo(s.muto.appenaSbloccato()),
           "false");
  Obbedisci(hal);
  s.muto.riattivaDevur();
  b.atteso("H1: subito dopo lo sblocco sì", Testo(s.muto.appenaSbloccato()), "true");
  b.atteso("H1: con una finestra di 0 s no", Testo(s.muto.appenaSbloccato(0)), "false");
}

// The status with a null evento and a dettagli full of quotes, a backslash and a newline must come
// back from rigaJSON as one parseable line.
void RigaJSONValida(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.Cartella(), 1);
  nlohmann::json stato = s.muto.stato();
  stato["evento"] = nullptr;
  stato["dettagli"] = "virgolette \"strane\"\\\n a capo";
  const std::string riga = rigaJSON(stato);
  // With a null callback and exceptions off, bad input yields a discarded value instead of
  // throwing, which is_discarded() then tests.
  const nlohmann::json letto = nlohmann::json::parse(riga, nullptr, false);
  b.atteso("riga JSON valida",
           Testo(!letto.is_discarded() && letto.is_object() && letto.contains("muto") &&
                 letto["muto"].is_boolean()),
           "true");
  // The newline inside dettagli must come out escaped, so one status is exactly one line.
  b.atteso("riga su una sola linea", Testo(riga.find('\n') == std::string::npos), "true");
}

}  // namespace

// Each scenario builds its own fake HAL and engine, so a failure in one does not carry state into
// the next.
void BlocchiERegole(Banco& b) {
  RiattivazioneFallita(b);
  RiattivaDevurSblocca(b);
  DiarioNonAggiornabile(b);
  TrasportoIgnoto(b);
  InterfacciaIgnotaPredefinita(b);
  RipiegoAscolto(b);
  AscoltoDaAltri(b);
  appenaSbloccato(b);
  RigaJSONValida(b);
}

}  // namespace zittofono::autotest_scenari
