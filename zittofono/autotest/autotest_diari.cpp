// Scenarios 10 to 17: crashes and adoption, unplugged devices, journal
// failures, broken and live journals, per-channel mutes, no mutable device.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autotest/autotest_scenari.h"

namespace zittofono::autotest_scenari {

using namespace autotest_banco;

namespace {


// The default Mac plus the USB mic that the unplug scenarios remove.
std::vector<D> ConUsb() {
  std::vector<D> lista = macDiElvio();
  lista.push_back(MicUsb());
  return lista;
}

void Crash(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  // A mutes and never unmutes, as after a crash; only its journal records the mute.
  Scena a(hal, c, 900002);
  (void)a.muto.muta();
  // B works on the same folder under another pid.
  Scena bb(hal, c, 900003);
  b.atteso("crash: diario di A su disco", TestoLista(b.file(c)), TestoLista({"diario-900002.json"}));
  // Without force, B adopts A's one entry.
  b.atteso("crash: B adotta 1 voce", Testo(std::int64_t{bb.muto.adottaDiari(false)}), "1");
  (void)bb.muto.giro();
  // B's cycle has unmuted the mic and removed the journal.
  b.atteso("crash: mic interno riattivato da B", Testo(hal.muto(kUidMicInterno)), "false");
  b.atteso("crash: nessun diario rimasto", TestoLista(b.file(c)), "[]");
}

void scollegato(Banco& b) {
  FintoHal hal(ConUsb());
  const auto c = b.Cartella();
  Scena a(hal, c, 900004);
  (void)a.muto.muta();
  // Unplugged after the mute, so riattiva cannot reach it.
  Cambia(hal, "USB", [](D& d) { d.presente = false; });
  a.muto.riattiva();
  b.atteso("scollegato: pendente nello stato", TestoLista(Lista(a.muto.stato(), "pendenti")),
           TestoLista({"Mic USB"}));
  b.atteso("scollegato: ancora nel diario", TestoLista(b.file(c)), TestoLista({"diario-900004.json"}));

  // B adopts; the cycle with the mic still absent keeps the entry, now in B's journal.
  Scena bb(hal, c, 900005);
  (void)bb.muto.adottaDiari(false);
  (void)bb.muto.giro();
  b.atteso("scollegato, ancora assente: resta nel diario di B", TestoLista(b.file(c)),
           TestoLista({"diario-900005.json"}));

  // Plugged back in: the next cycle unmutes it and leaves nothing to journal.
  Cambia(hal, "USB", [](D& d) { d.presente = true; });
  (void)bb.muto.giro();
  b.atteso("ricollegato: riattivato", Testo(hal.muto("USB")), "false");
  b.atteso("ricollegato: diario vuoto", TestoLista(b.file(c)), "[]");
}

void RicollegatoDaMuti(Banco& b) {
  FintoHal hal(ConUsb());
  Scena s(hal, b.Cartella(), 900001);
  (void)s.muto.muta();
  (void)s.muto.giro();
  Cambia(hal, "USB", [](D& d) { d.presente = false; });
  (void)s.muto.giro();
  // It lost its mute while away.
  Cambia(hal, "USB", [](D& d) {
    d.presente = true;
    d.muto = false;
  });
  // The cycle mutes the returning mic again and reports nothing.
  b.atteso("ricollegato da muti: nessuna riaccensione", EsitoGiro(s.muto.giro()), "niente");
  b.atteso("ricollegato da muti: di nuovo muto", Testo(hal.muto("USB")), "true");
}

void DiarioImpossibile(Banco& b) {
  FintoHal hal(macDiElvio());
  Scena s(hal, b.Cartella(), 900001);
  // Opening the journal now fails, and muta refuses before muting any mic.
  s.disco.guasto = true;
  b.atteso("diario impossibile: rifiutato", EsitoMuta(s.muto.muta()),
           "non riesco a scrivere il diario della protezione: senza, non muto");
  b.atteso("diario impossibile: mic non mutato", Testo(hal.muto(kUidMicInterno)), "false");
}

void DiarioRotto(Banco& b) {
  FintoHal hal(macDiElvio());
  // Already muted, with a journal from pid 123 that is not JSON.
  Cambia(hal, kUidMicInterno, [](D& d) { d.muto = true; });
  const auto c = b.Cartella();
  {
    std::ofstream rotto(c / "diario-123.json");
    rotto << "{rotto";
  }
  // Adopting the broken journal and one cycle leave the mic unmuted and the file gone.
  Scena s(hal, c, 900001);
  (void)s.muto.adottaDiari(false);
  (void)s.muto.giro();
  b.atteso("diario rotto: mic riattivato", Testo(hal.muto(kUidMicInterno)), "false");
  b.atteso("diario rotto: file tolto", TestoLista(b.file(c)), "[]");
}

void DiarioDiUnVivo(Banco& b) {
  FintoHal hal(macDiElvio());
  const auto c = b.Cartella();
  // This very process: alive, and running the program's executable.
  Scena a(hal, c, static_cast<std::int32_t>(::getpid()));
  (void)a.muto.muta();
  Scena bb(hal, c, 900006);
  // Without force, the journal of a live process is skipped; with force, it is adopted.
  b.atteso("diario di un vivo: saltato", Testo(std::int64_t{bb.muto.adottaDiari(false)}), "0");
  b.atteso("diario di un vivo con --forza: adottato",
           Testo(std::int64_t{bb.muto.adottaDiari(true)}), "1");
  // Unmutes what was adopted from A.
  bb.muto.riattiva();
  b.atteso("--forza: mic riattivato", Testo(hal.muto(kUidMicInterno)), "false");
}

void PerCanale(Banco& b) {
  FintoHal hal({MicStereo()});
  Scena s(hal, b.Cartella(), 900001);
  b.atteso("per canale: muta riuscito", EsitoMuta(s.muto.muta()), "ok");
  // The engine's entries are keyed by device uid.
  const auto voce = s.muto.nostri().find("STEREO");
  b.atteso("per canale: diario con i due canali",
           voce == s.muto.nostri().end() ? "nessuna voce" : TestoNumeri(voce->second.elementi),
           "[1, 2]");
  s.muto.riattiva();
}

void NessunoHaIlMuto(Banco& b) {
  D usb = MicUsb();
  // Without elementi the only device cannot take the system mute, as the expected refusal shows.
  usb.elementi = std::nullopt;
  FintoHal hal({usb});
  Scena s(hal, b.Cartella(), 900001);
  b.atteso("nessuno ha il muto: rifiutato", EsitoMuta(s.muto.muta()),
           "nessun microfono di questo Mac ha il muto di sistema");
}

}  // namespace

// Each scenario builds its own fake Mac and folder, so this order only sets the order of the
// output.
void DiariEAdozione(Banco& b) {
  Crash(b);
  scollegato(b);
  RicollegatoDaMuti(b);
  DiarioImpossibile(b);
  DiarioRotto(b);
  DiarioDiUnVivo(b);
  PerCanale(b);
  NessunoHaIlMuto(b);
}

}  // namespace zittofono::autotest_scenari
