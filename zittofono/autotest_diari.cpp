// Scenarios 10 to 17: crashes and adoption, unplugged devices, journal
// failures, broken and live journals, per-channel mutes, no mutable device.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "autotest_scenari.h"

namespace zittofono::autotest_scenari {

using namespace autotest_banco;

namespace {

// uid of the built-in mic on the fake HAL, used to read its mute.
const char* const kInterno = "BuiltInMicrophoneDevice";

// The default fake Mac plus a USB mic, so there are two mutable devices.
std::vector<D> conUsb() {
  std::vector<D> lista = macDiElvio();
  lista.push_back(micUsb());
  return lista;
}

// Engine A mutes and never unmutes; engine B, with another pid on the same folder, adopts A's
// single entry and its giro() unmutes the mic and removes the file.
void crash(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.cartella();
  Scena a(hal, c, 900002);
  (void)a.muto.muta();
  Scena bb(hal, c, 900003);
  b.atteso("crash: diario di A su disco", testoLista(b.file(c)), testoLista({"diario-900002.json"}));
  b.atteso("crash: B adotta 1 voce", testo(std::int64_t{bb.muto.adottaDiari(false)}), "1");
  (void)bb.muto.giro();
  b.atteso("crash: mic interno riattivato da B", testo(hal.muto(kInterno)), "false");
  b.atteso("crash: nessun diario rimasto", testoLista(b.file(c)), "[]");
}

void scollegato(Banco& b) {
  FintoHal hal(conUsb());
  const auto c = b.cartella();
  Scena a(hal, c, 900004);
  (void)a.muto.muta();
  // Absent at unmute time, the USB mic cannot be unmuted, so it stays pending and keeps the
  // journal alive.
  cambia(hal, "USB", [](D& d) { d.presente = false; });
  a.muto.riattiva();
  b.atteso("scollegato: pendente nello stato", testoLista(lista(a.muto.stato(), "pendenti")),
           testoLista({"Mic USB"}));
  b.atteso("scollegato: ancora nel diario", testoLista(b.file(c)), testoLista({"diario-900004.json"}));

  // After adoption by B with the device still absent, the entry moves to a journal named after B's
  // pid and A's file is gone.
  Scena bb(hal, c, 900005);
  (void)bb.muto.adottaDiari(false);
  (void)bb.muto.giro();
  b.atteso("scollegato, ancora assente: resta nel diario di B", testoLista(b.file(c)),
           testoLista({"diario-900005.json"}));

  // Once the device is back, the next giro() unmutes it and the folder empties.
  cambia(hal, "USB", [](D& d) { d.presente = true; });
  (void)bb.muto.giro();
  b.atteso("ricollegato: riattivato", testo(hal.muto("USB")), "false");
  b.atteso("ricollegato: diario vuoto", testoLista(b.file(c)), "[]");
}

// A mic that lost its mute while unplugged is muted again by giro() instead of being reported as
// turned back on.
void ricollegatoDaMuti(Banco& b) {
  FintoHal hal(conUsb());
  Scena s(hal, b.cartella(), 900001);
  (void)s.muto.muta();
  (void)s.muto.giro();
  cambia(hal, "USB", [](D& d) { d.presente = false; });
  (void)s.muto.giro();
  // It lost its mute while away.
  cambia(hal, "USB", [](D& d) {
    d.presente = true;
    d.muto = false;
  });
  b.atteso("ricollegato da muti: nessuna riaccensione", esitoGiro(s.muto.giro()), "niente");
  b.atteso("ricollegato da muti: di nuovo muto", testo(hal.muto("USB")), "true");
}

void diarioImpossibile(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.cartella(), 900001);
  // With journal writes failing, muta() refuses and mutes nothing, since a mute without a journal
  // could not be undone after a crash.
  s.diari.scritturaGuasta = true;
  b.atteso("diario impossibile: rifiutato", esitoMuta(s.muto.muta()),
           "non riesco a scrivere il diario della protezione: senza, non muto");
  b.atteso("diario impossibile: mic non mutato", testo(hal.muto(kInterno)), "false");
}

// The mic is muted beforehand and the only journal holds "{rotto"; adoption followed by giro()
// must still unmute the mic and delete the unreadable file.
void diarioRotto(Banco& b) {
  FintoHal hal(macDiElvio());
  cambia(hal, kInterno, [](D& d) { d.muto = true; });
  const auto c = b.cartella();
  {
    std::ofstream rotto(c / "diario-123.json");
    rotto << "{rotto";
  }
  Scena s(hal, c, 900001);
  (void)s.muto.adottaDiari(false);
  (void)s.muto.giro();
  b.atteso("diario rotto: mic riattivato", testo(hal.muto(kInterno)), "false");
  b.atteso("diario rotto: file tolto", testoLista(b.file(c)), "[]");
}

void diarioDiUnVivo(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.cartella();
  // This very process: alive, and running the program's executable.
  Scena a(hal, c, static_cast<std::int32_t>(::getpid()));
  (void)a.muto.muta();
  Scena bb(hal, c, 900006);
  // A live owner's journal is skipped by plain adoption; forcing adopts its one entry, and
  // riattiva() then unmutes the mic.
  b.atteso("diario di un vivo: saltato", testo(std::int64_t{bb.muto.adottaDiari(false)}), "0");
  b.atteso("diario di un vivo con --forza: adottato",
           testo(std::int64_t{bb.muto.adottaDiari(true)}), "1");
  bb.muto.riattiva();
  b.atteso("--forza: mic riattivato", testo(hal.muto(kInterno)), "false");
}

void perCanale(Banco& b) {
  FintoHal hal({micStereo()});
  Scena s(hal, b.cartella(), 900001);
  b.atteso("per canale: muta riuscito", esitoMuta(s.muto.muta()), "ok");
  // nostri() is keyed by uid; the stereo device's entry must record both channel elements, [1, 2],
  // not a single device-wide mute.
  const auto voce = s.muto.nostri().find("STEREO");
  b.atteso("per canale: diario con i due canali",
           voce == s.muto.nostri().end() ? "nessuna voce" : testoNumeri(voce->second.elementi),
           "[1, 2]");
  s.muto.riattiva();
}

void nessunoHaIlMuto(Banco& b) {
  D usb = micUsb();
  // Without elementi the USB mic offers no system mute, so the only device cannot be muted and
  // muta() refuses with the message below.
  usb.elementi = std::nullopt;
  FintoHal hal({usb});
  Scena s(hal, b.cartella(), 900001);
  b.atteso("nessuno ha il muto: rifiutato", esitoMuta(s.muto.muta()),
           "nessun microfono di questo Mac ha il muto di sistema");
}

}  // namespace

// Each scenario uses its own folder and fake HAL, so journals left by one never reach the adoption
// of another.
void diariEAdozione(Banco& b) {
  crash(b);
  scollegato(b);
  ricollegatoDaMuti(b);
  diarioImpossibile(b);
  diarioRotto(b);
  diarioDiUnVivo(b);
  perCanale(b);
  nessunoHaIlMuto(b);
}

}  // namespace zittofono::autotest_scenari
