// Scenarios 1 to 9: muting, refusals, outside mutes, disobedient and new
// devices.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autotest/autotest_scenari.h"

namespace zittofono::autotest_scenari {

using namespace autotest_banco;

namespace {


// Mutes and unmutes on the default fake Mac, checking that the journal is already on disk when the
// first device is muted and that the unmute removes it again.
void MuteERiattiva(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  std::vector<std::string> visti;
  // Each call with muto true overwrites visti with the folder listing, so after muta() it holds
  // what was on disk just before the last mute command, not what appeared afterwards.
  hal.primaDiImpostare = [&](const std::string&, bool muto) {
    if (muto) visti = b.file(c);
  };
  b.atteso("muta: riuscito", EsitoMuta(s.muto.muta()), "ok");
  // Cleared so that later calls through the fake HAL no longer run a lambda that holds references
  // to this function's locals.
  hal.primaDiImpostare = nullptr;
  b.atteso("diario scritto PRIMA di mutare", TestoLista(visti), TestoLista({"diario-900001.json"}));
  b.atteso("mic interno muto", Testo(hal.muto(kUidMicInterno)), "true");
  // The virtual device with uid "ZOOMV" must stay unmuted: the mute only reaches real microphones.
  b.atteso("il virtuale (ZoomAudioDevice) non si tocca", Testo(hal.muto("ZOOMV")), "false");
  b.atteso("stato: muto", Testo(s.muto.stato().value("muto", false)), "true");

  s.muto.riattiva();
  b.atteso("riattiva: mic interno non muto", Testo(hal.muto(kUidMicInterno)), "false");
  // An empty listing shows that the unmute deletes the journal file named after pid 900001, not
  // just empties it.
  b.atteso("riattiva: diario cancellato", TestoLista(b.file(c)), "[]");
}

// A default microphone that cannot be muted makes muta() refuse outright: nothing is muted, not
// even the built-in mic, no journal is written and the status reports disponibile false.
void AirPodsPredefinite(Banco& b) {
  // Passing false for the built-in mic's predefinito flag leaves the other device as the default
  // one.
  FintoHal hal({MicInterno(false), AirPods()});
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  b.atteso("AirPods predefinite senza muto: rifiutato", EsitoMuta(s.muto.muta()),
           "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito");
  b.atteso("rifiutato: mic interno NON mutato (niente muto a metà)",
           Testo(hal.muto(kUidMicInterno)), "false");
  b.atteso("rifiutato: nessun diario", TestoLista(b.file(c)), "[]");
  b.atteso("stato: non disponibile", Testo(s.muto.stato().value("disponibile", true)),
           "false");
}

// With two blockers the refusal switches to the plural and lists both names in the order of the
// fake list, comma separated.
void DueBloccanti(Banco& b) {
  D iphone = IPhone();
  // Setting inAscolto on the phone microphone makes it the second blocker next to the unmutable
  // default device.
  iphone.inAscolto = true;
  FintoHal hal({MicInterno(false), AirPods(), iphone});
  Scena s(hal, b.Cartella(), 900001);
  b.atteso("due bloccanti: motivo al plurale coi due nomi", EsitoMuta(s.muto.muta()),
           "«AirPods di Elvio», «Microfono di iPhone» non si possono mutare dal Mac e uno "
           "è il microfono predefinito");
}

// Only the presence of a refusal is checked here, not its wording, together with the built-in mic
// staying unmuted.
void IPhoneInAscolto(Banco& b) {
  FintoHal hal(macDiElvio());
  Cambia(hal, "IPHONE", [](D& d) { d.inAscolto = true; });
  Scena s(hal, b.Cartella(), 900001);
  const std::optional<std::string> motivo = s.muto.muta();
  b.atteso("iPhone in ascolto: rifiutato", motivo ? "un motivo" : "ok", "un motivo");
  b.atteso("iPhone in ascolto: mic interno non mutato", Testo(hal.muto(kUidMicInterno)), "false");
}

void GiaMutoDaFuori(Banco& b) {
  FintoHal hal(macDiElvio());
  // The built-in mic is muted before the engine exists, so the engine sees the mute as someone
  // else's.
  Cambia(hal, kUidMicInterno, [](D& d) { d.muto = true; });
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  b.atteso("già muto: muta riuscito", EsitoMuta(s.muto.muta()), "ok");
  // No journal is written for a mute the engine did not set, which is why the plain riattiva()
  // below leaves it in place.
  b.atteso("già muto: niente diario (non è nostro)", TestoLista(b.file(c)), "[]");
  s.muto.riattiva();
  b.atteso("già muto da fuori: resta muto dopo il nostro riattiva", Testo(hal.muto(kUidMicInterno)),
           "true");
  // The outside mute is reported under esterni, and only riattivaEsterni() lifts it.
  b.atteso("e lo stato lo dice fra gli esterni", TestoLista(Lista(s.muto.stato(), "esterni")),
           TestoLista({"Microfono MacBook Air"}));
  s.muto.riattivaEsterni();
  b.atteso("riattiva-esterni (click dell'utente): riattivato", Testo(hal.muto(kUidMicInterno)),
           "false");
}

void NonObbedisce(Banco& b) {
  std::vector<D> lista = macDiElvio();
  lista.push_back(MicUsb());
  // back() is the USB mic appended just above, so only that device ignores mute commands.
  lista.back().obbedisce = false;
  FintoHal hal(lista);
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  // One device staying unmuted makes muta() roll back every mute it did, leaving the status
  // unmuted and the folder empty.
  b.atteso("non obbedisce: rifiutato", EsitoMuta(s.muto.muta()),
           "«Mic USB» non risulta muto dopo il comando: ho riattivato tutto");
  b.atteso("non obbedisce: mic interno riattivato", Testo(hal.muto(kUidMicInterno)), "false");
  b.atteso("non obbedisce: stato non muto", Testo(s.muto.stato().value("muto", true)),
           "false");
  b.atteso("non obbedisce: diario vuoto", TestoLista(b.file(c)), "[]");
}

void MicNuovo(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.Cartella(), 900001);
  (void)s.muto.muta();
  // A microphone that shows up after the mute is appended directly to the fake device list.
  hal.lista.push_back(MicUsb());
  // The next giro() mutes the newcomer instead of undoing the mute, and reports nothing.
  b.atteso("mic nuovo: nessuna riaccensione", EsitoGiro(s.muto.giro()), "niente");
  b.atteso("mic nuovo: mutato", Testo(hal.muto("USB")), "true");
  std::vector<std::string> nostri;
  // The keys of nostri() are the uids the engine holds as its own; the check expects the built-in
  // mic followed by "USB".
  for (const auto& [uid, voce] : s.muto.nostri()) nostri.push_back(uid);
  b.atteso("mic nuovo: nel diario", TestoLista(nostri), TestoLista({kUidMicInterno, "USB"}));
  s.muto.riattiva();
  b.atteso("mic nuovo: riattivato alla fine", Testo(hal.muto("USB")), "false");
}

// A blocking device arriving after a successful mute: once the built-in mic stops being default
// and the unmutable device is appended, giro() must undo the whole mute and say why.
void AirPodsArrivate(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  Scena s(hal, c, 900001);
  (void)s.muto.muta();
  Cambia(hal, kUidMicInterno, [](D& d) { d.predefinito = false; });
  hal.lista.push_back(AirPods());
  const std::string atteso =
      "«AirPods di Elvio» non si può mutare dal Mac ed è il microfono predefinito";
  const std::string messaggio = EsitoGiro(s.muto.giro());
  // Only the prefix is compared, so whatever the message adds after the refusal text is not
  // checked.
  b.atteso("AirPods arrivate: riaccensione annunciata", messaggio.substr(0, atteso.size()),
           atteso);
  b.atteso("AirPods arrivate: mic interno riattivato", Testo(hal.muto(kUidMicInterno)), "false");
  b.atteso("AirPods arrivate: stato non muto", Testo(s.muto.stato().value("muto", true)),
           "false");
  b.atteso("AirPods arrivate: diario vuoto", TestoLista(b.file(c)), "[]");
}

void RiattivatoDaFuori(Banco& b) {
  std::vector<D> lista = macDiElvio();
  lista.push_back(MicUsb());
  FintoHal hal(lista);
  Scena s(hal, b.Cartella(), 900001);
  (void)s.muto.muta();
  (void)s.muto.giro();
  // The built-in mic is unmuted behind the engine's back after a giro() has already settled both
  // mutes.
  Cambia(hal, kUidMicInterno, [](D& d) { d.muto = false; });
  // giro() must announce the outside unmute and also unmute the USB mic, so the mute is not left
  // half in place.
  const std::string messaggio = EsitoGiro(s.muto.giro());
  b.atteso("riattivato da fuori: annunciato",
           Testo(messaggio.find("riattivato da fuori") != std::string::npos), "true");
  b.atteso("riattivato da fuori: anche il mic USB riacceso", Testo(hal.muto("USB")), "false");
}

}  // namespace

// Each scenario builds its own fake HAL, folder and engine, so they share only the bench's failure
// count and folder numbering.
void MuteEGuasti(Banco& b) {
  MuteERiattiva(b);
  AirPodsPredefinite(b);
  DueBloccanti(b);
  IPhoneInAscolto(b);
  GiaMutoDaFuori(b);
  NonObbedisce(b);
  MicNuovo(b);
  AirPodsArrivate(b);
  RiattivatoDaFuori(b);
}

}  // namespace zittofono::autotest_scenari
