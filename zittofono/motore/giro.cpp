// Unmuting and the reconciling round.
#include <algorithm>
#include <set>

#include "motore/guillemet.h"
#include "motore/muto.h"

namespace zittofono {

void Muto::riattiva() {
  voluto_ = false;
  sistemaNostri(3);
  istantanea();
}

void Muto::riattivaDevur() {
  riattiva();
  const std::vector<Dispositivo> altrui = esterni();
  std::vector<DaRileggere> daRileggere;
  daRileggere.reserve(altrui.size());
  for (const Dispositivo& d : altrui) {
    (void)hal_.imposta(d.uid, *d.elementi, false);
    daRileggere.push_back(DaRileggere{d.uid, *d.elementi, d.nome});
  }
  // Only gives the devices the read-back budget to settle; one that stays
  // muted simply remains among esterni.
  (void)ribelle(daRileggere, false);
  istantanea();
}

void Muto::riattivaEsterni() {
  if (voluto_) return;
  // The snapshot reads back what each device did.
  for (const Dispositivo& d : esterni()) (void)hal_.imposta(d.uid, *d.elementi, false);
  istantanea();
}

std::vector<Dispositivo> Muto::esterni() const {
  std::vector<Dispositivo> uscita;
  for (const Dispositivo& d : mutabili(ultimaLettura_)) {
    if (d.muto == std::optional<bool>(true) && nostri_.count(d.uid) == 0) {
      uscita.push_back(d);
    }
  }
  return uscita;
}

bool Muto::appenaSbloccato(double entro) const {
  if (!sbloccatoAlle_) return false;
  const std::uint64_t adesso = static_cast<std::uint64_t>(orologio_.AdessoNs());
  const std::uint64_t trascorsi = adesso > *sbloccatoAlle_ ? adesso - *sbloccatoAlle_ : 0;
  return static_cast<double>(trascorsi) / 1e9 < entro;
}

std::optional<std::string> Muto::giro() {
  // A failure is kept in erroreDiario and retried on the next round.
  if (diarioDaRiscrivere_) (void)salvaNostri();
  ultimaLettura_ = hal_.dispositivi();
  if (!voluto_) {
    RiprovaNostri();
    return std::nullopt;
  }
  if (std::optional<std::string> motivo = MotivoPerFinire()) {
    FinisciProtezione();
    return motivo;
  }
  return MutaNuovi();
}

void Muto::RiprovaNostri() {
  std::set<std::string> presenti;
  for (const Dispositivo& d : ultimaLettura_) presenti.insert(d.uid);
  std::erase_if(bloccati_, [&](const auto& b) { return presenti.count(b.first) == 0; });
  bool qualcunoNostroPresente = false;
  for (const auto& [uid, voce] : nostri_) {
    qualcunoNostroPresente = qualcunoNostroPresente || presenti.count(uid) != 0;
  }
  // One more attempt at every present engine device: blocked ones, and
  // pending ones that came back.
  if (qualcunoNostroPresente) sistemaNostri(1);
  istantanea();
}

std::optional<std::string> Muto::MotivoPerFinire() const {
  // The order of the checks matters: a blocking device first, then an
  // outside unmute.
  if (std::any_of(ultimaLettura_.begin(), ultimaLettura_.end(), EBloccante)) {
    return PercheBloccato(bloccanti(ultimaLettura_));
  }
  // The mutable devices are walked in place: the steady round copies nothing.
  for (const Dispositivo& d : ultimaLettura_) {
    if (!EMutabile(d) || d.muto != std::optional<bool>(false)) continue;
    const auto prima = mutiPrima_.find(d.uid);
    if (presentiPrima_.count(d.uid) != 0 && prima != mutiPrima_.end() && prima->second) {
      return TraGuillemet(d.nome) +
             " è stato riattivato da fuori (un'altra app o Configurazione MIDI Audio): "
             "ho riacceso anche gli altri";
    }
  }
  return std::nullopt;
}

std::optional<std::string> Muto::MutaNuovi() {
  std::vector<const Dispositivo*> candidati;
  for (const Dispositivo& d : ultimaLettura_) {
    if (EMutabile(d) && d.muto != std::optional<bool>(true)) candidati.push_back(&d);
  }
  if (candidati.empty()) {
    // The steady state: nothing to do, and no second reading.
    FissaRiferimento(ultimaLettura_);
    return std::nullopt;
  }
  for (const Dispositivo* d : candidati) {
    if (nostri_.count(d->uid) == 0) {
      nostri_.emplace(d->uid, VoceDiario{d->uid, d->nome, *d->elementi});
    }
  }
  // The journal names the new devices before they are commanded.
  if (!salvaNostri()) {
    FinisciProtezione();
    return std::string(kDiarioMicrofonoRiacceso);
  }
  std::vector<DaRileggere> daRileggere;
  daRileggere.reserve(candidati.size());
  for (const Dispositivo* d : candidati) {
    (void)hal_.imposta(d->uid, *d->elementi, true);
    daRileggere.push_back(DaRileggere{d->uid, *d->elementi, d->nome});
  }
  if (const auto nome = ribelle(daRileggere, true)) {
    FinisciProtezione();
    return TraGuillemet(*nome) + " non obbedisce al muto: microfono riacceso";
  }
  istantanea();
  return std::nullopt;
}

}  // namespace zittofono
