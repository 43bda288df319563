// Scenarios 1 to 9: muting, refusals, outside mutes, disobedient and new
// devices.
#include <string>
#include <vector>

#include "autotest_scenari.h"

namespace zittofono::autotest_scenari {

using namespace autotest_banco;

namespace {

// uid of the built-in mic on the fake HAL, used to read its mute.
const char* const kInterno = "BuiltInMicrophoneDevice";

// Mutes and unmutes the default fake Mac, checking that the journal exists before the first device
// is muted and is deleted by the unmute.
void muteERiattiva(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.cartella();
  Scena s(hal, c, 900001);
  std::vector<std::string> visti;
  // Every call with muto true replaces visti with the folder listing, so after muta() it shows
  // what was on disk right before the last mute command.
  hal.primaDiImpostare = [&](const std::string&, bool muto) {
    if (muto) visti = b.file(c);
  };
  b.atteso("muta: riuscito", esitoMuta(s.muto.muta()), "ok");
  // Cleared so that later fake HAL calls no longer run a lambda holding references to locals of
  // this function.
  hal.primaDiImpostare = nullptr;
  b.atteso("diario scritto PRIMA di mutare", testoLista(visti), testoLista({"diario-900001.json"}));
  b.atteso("mic interno muto", testo(hal.muto(kInterno)), "true");
  // The virtual device "ZOOMV" is expected to stay unmuted: only real microphones are muted.
  b.atteso("il virtuale (ZoomAudioDevice) non si tocca", testo(hal.muto("ZOOMV")), "false");
  b.atteso("stato: muto", testo(s.muto.stato().value("muto", false)), "true");

  s.muto.riattiva();
  b.atteso("riattiva: mic interno non muto", testo(hal.muto(kInterno)), "false");
  b.atteso("riattiva: diario cancellato", testoLista(b.file(c)), "[]");
}

// A default device that cannot be muted makes muta() refuse before muting anything else, so there
// is no partial mute, no journal and disponibile reads false.
void airPodsPredefinite(Banco& b) {
  FintoHal hal({micInterno(false), airPods()});
  const auto c = b.cartella();
  Scena s(hal, c, 900001);
  b.atteso("AirPods predefinite senza muto: rifiutato", esitoMuta(s.muto.muta()),
           "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
  b.atteso("rifiutato: mic interno NON mutato (niente muto a metà)",
           testo(hal.muto(kInterno)), "false");
  b.atteso("rifiutato: nessun diario", testoLista(b.file(c)), "[]");
  b.atteso("stato: non disponibile", testo(s.muto.stato().value("disponibile", true)),
           "false");
}

// With two blockers the refusal is plural and names both, comma separated, in the order of the
// fake list.
void dueBloccanti(Banco& b) {
  D iphone = iPhone();
  iphone.inAscolto = true;
  FintoHal hal({micInterno(false), airPods(), iphone});
  Scena s(hal, b.cartella(), 900001);
  b.atteso("due bloccanti: motivo al plurale coi due nomi", esitoMuta(s.muto.muta()),
           "«AirPods di Elvio», «Microfono di iPhone» non si possono mutare dal Mac e uno "
           "è il microfono predefinito");
}

void iPhoneInAscolto(Banco& b) {
  FintoHal hal(macDiElvio());
  // Only the presence of a refusal is checked for a listening phone microphone, not its wording.
  cambia(hal, "IPHONE", [](D& d) { d.inAscolto = true; });
  Scena s(hal, b.cartella(), 900001);
  const std::optional<std::string> motivo = s.muto.muta();
  b.atteso("iPhone in ascolto: rifiutato", motivo ? "un motivo" : "ok", "un motivo");
  b.atteso("iPhone in ascolto: mic interno non mutato", testo(hal.muto(kInterno)), "false");
}

void giaMutoDaFuori(Banco& b) {
  FintoHal hal(macDiElvio());
  // Muted before the engine exists, so the engine treats it as an outside mute: no journal, and
  // riattiva() leaves it as it is.
  cambia(hal, kInterno, [](D& d) { d.muto = true; });
  const auto c = b.cartella();
  Scena s(hal, c, 900001);
  b.atteso("già muto: muta riuscito", esitoMuta(s.muto.muta()), "ok");
  b.atteso("già muto: niente diario (non è nostro)", testoLista(b.file(c)), "[]");
  s.muto.riattiva();
  b.atteso("già muto da fuori: resta muto dopo il nostro riattiva", testo(hal.muto(kInterno)),
           "true");
  b.atteso("e lo stato lo dice fra gli esterni", testoLista(lista(s.muto.stato(), "esterni")),
           testoLista({"Microfono MacBook Air"}));
  // Only this explicit call lifts a mute listed under esterni.
  s.muto.riattivaEsterni();
  b.atteso("riattiva-esterni (click dell'utente): riattivato", testo(hal.muto(kInterno)),
           "false");
}

void nonObbedisce(Banco& b) {
  std::vector<D> lista = macDiElvio();
  lista.push_back(micUsb());
  // The last entry is the USB mic appended just above, so it alone ignores mute commands.
  lista.back().obbedisce = false;
  FintoHal hal(lista);
  const auto c = b.cartella();
  Scena s(hal, c, 900001);
  // One device that stays unmuted makes muta() undo all its mutes and leave the folder empty.
  b.atteso("non obbedisce: rifiutato", esitoMuta(s.muto.muta()),
           "«Mic USB» non risulta muto dopo il comando: ho riattivato tutto");
  b.atteso("non obbedisce: mic interno riattivato", testo(hal.muto(kInterno)), "false");
  b.atteso("non obbedisce: stato non muto", testo(s.muto.stato().value("muto", true)),
           "false");
  b.atteso("non obbedisce: diario vuoto", testoLista(b.file(c)), "[]");
}

void micNuovo(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.cartella(), 900001);
  (void)s.muto.muta();
  // A mic that appears after the mute, pushed straight into the fake device list.
  hal.lista.push_back(micUsb());
  // giro() mutes the newcomer and adds it to the engine's own set, reporting nothing to turn back
  // on.
  b.atteso("mic nuovo: nessuna riaccensione", esitoGiro(s.muto.giro()), "niente");
  b.atteso("mic nuovo: mutato", testo(hal.muto("USB")), "true");
  std::vector<std::string> nostri;
  for (const auto& [uid, voce] : s.muto.nostri()) nostri.push_back(uid);
  b.atteso("mic nuovo: nel diario", testoLista(nostri), testoLista({kInterno, "USB"}));
  s.muto.riattiva();
  b.atteso("mic nuovo: riattivato alla fine", testo(hal.muto("USB")), "false");
}

void airPodsArrivate(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.cartella();
  Scena s(hal, c, 900001);
  (void)s.muto.muta();
  cambia(hal, kInterno, [](D& d) { d.predefinito = false; });
  // Once the built-in mic stops being default and an unmutable device arrives, giro() must undo
  // the whole mute and give the same refusal text muta() would.
  hal.lista.push_back(airPods());
  const std::string atteso =
      "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito";
  const std::string messaggio = esitoGiro(s.muto.giro());
  // Only the prefix is compared, leaving any text after the refusal unchecked.
  b.atteso("AirPods arrivate: riaccensione annunciata", messaggio.substr(0, atteso.size()),
           atteso);
  b.atteso("AirPods arrivate: mic interno riattivato", testo(hal.muto(kInterno)), "false");
  b.atteso("AirPods arrivate: stato non muto", testo(s.muto.stato().value("muto", true)),
           "false");
  b.atteso("AirPods arrivate: diario vuoto", testoLista(b.file(c)), "[]");
}

void riattivatoDaFuori(Banco& b) {
  std::vector<D> lista = macDiElvio();
  lista.push_back(micUsb());
  FintoHal hal(lista);
  Scena s(hal, b.cartella(), 900001);
  (void)s.muto.muta();
  (void)s.muto.giro();
  // Unmuted behind the engine's back after a giro() has settled both mutes; the next giro() must
  // announce it and unmute the USB mic too.
  cambia(hal, kInterno, [](D& d) { d.muto = false; });
  const std::string messaggio = esitoGiro(s.muto.giro());
  b.atteso("riattivato da fuori: annunciato",
           testo(messaggio.find("riattivato da fuori") != std::string::npos), "true");
  b.atteso("riattivato da fuori: anche il mic USB riacceso", testo(hal.muto("USB")), "false");
}

}  // namespace

// Each scenario has its own fake HAL, folder and engine, so only the bench's failure count and
// folder numbering carry over.
void muteEGuasti(Banco& b) {
  muteERiattiva(b);
  airPodsPredefinite(b);
  dueBloccanti(b);
  iPhoneInAscolto(b);
  giaMutoDaFuori(b);
  nonObbedisce(b);
  micNuovo(b);
  airPodsArrivate(b);
  riattivatoDaFuori(b);
}

}  // namespace zittofono::autotest_scenari
