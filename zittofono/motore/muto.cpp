// The mute operation and the procedures the round and the adoption share.
#include "motore/muto.h"

#include <algorithm>
#include <utility>

#include "motore/guillemet.h"

namespace zittofono {
namespace {

VoceDiario VoceDa(const Dispositivo& d) {
  return VoceDiario{d.uid, d.nome, d.elementi.value_or(std::vector<std::uint32_t>{})};
}

}  // namespace

Muto::Muto(Hal& hal, Diari& diari, piattaforma::Orologio& orologio, Rilettura rilettura)
    : hal_(hal), diari_(diari), orologio_(orologio), rilettura_(rilettura) {}

std::vector<Dispositivo> Muto::mutabili(const std::vector<Dispositivo>& lista) {
  std::vector<Dispositivo> uscita;
  for (const Dispositivo& d : lista) {
    if (EMutabile(d)) uscita.push_back(d);
  }
  return uscita;
}

std::vector<Dispositivo> Muto::bloccanti(const std::vector<Dispositivo>& lista) {
  std::vector<Dispositivo> uscita;
  for (const Dispositivo& d : lista) {
    if (EBloccante(d)) uscita.push_back(d);
  }
  return uscita;
}

std::string Muto::PercheBloccato(const std::vector<Dispositivo>& bloccanti) {
  std::string nomi;
  bool unoPredefinito = false;
  for (const Dispositivo& d : bloccanti) {
    if (!nomi.empty()) nomi += ", ";
    nomi += TraGuillemet(d.nome);
    unoPredefinito = unoPredefinito || d.predefinito;
  }
  if (bloccanti.size() == 1) {
    return nomi + " non si può mutare dal Mac " +
           (unoPredefinito ? "ed è il microfono predefinito" : "e un'app lo sta usando");
  }
  return nomi + " non si possono mutare dal Mac " +
         (unoPredefinito ? "e uno è il microfono predefinito" : "e qualche app li sta usando");
}

bool Muto::salvaNostri() {
  std::vector<VoceDiario> voci;
  voci.reserve(nostri_.size());
  for (const auto& [uid, voce] : nostri_) voci.push_back(voce);
  const bool ok = diari_.scrivi(voci);
  if (ok) {
    erroreDiario_.reset();
  } else {
    erroreDiario_ = kErroreDiario;
  }
  diarioDaRiscrivere_ = !ok;
  return ok;
}

std::optional<std::string> Muto::ribelle(const std::vector<DaRileggere>& voci, bool voluto) {
  if (voci.empty()) return std::nullopt;
  const int passate = std::max(rilettura_.volte, 1);
  std::vector<const DaRileggere*> restano;
  restano.reserve(voci.size());
  for (const DaRileggere& v : voci) restano.push_back(&v);
  for (int i = 0; i < passate; ++i) {
    // Only the devices that have not read back yet are read again.
    std::erase_if(restano, [&](const DaRileggere* v) {
      return hal_.leggi(v->uid, v->elementi) == std::optional<bool>(voluto);
    });
    if (restano.empty()) return std::nullopt;
    if (i < rilettura_.volte - 1 && rilettura_.pausa != 0) {
      orologio_.DormiNs(static_cast<std::int64_t>(rilettura_.pausa) * 1000);
    }
  }
  return restano.front()->nome;
}

void Muto::istantanea() {
  ultimaLettura_ = hal_.dispositivi();
  FissaRiferimento(ultimaLettura_);
}

void Muto::FissaRiferimento(const std::vector<Dispositivo>& lista) {
  bool uguale = riferimento_.size() == lista.size();
  for (std::size_t i = 0; uguale && i < lista.size(); ++i) {
    uguale = riferimento_[i].first == lista[i].uid &&
             riferimento_[i].second == (lista[i].muto == std::optional<bool>(true));
  }
  if (uguale) return;
  riferimento_.clear();
  presentiPrima_.clear();
  mutiPrima_.clear();
  for (const Dispositivo& d : lista) {
    const bool muto = d.muto == std::optional<bool>(true);
    riferimento_.emplace_back(d.uid, muto);
    presentiPrima_.insert(d.uid);
    mutiPrima_.emplace(d.uid, muto);  // the first occurrence of a uid wins
  }
}

void Muto::sistemaNostri(int tentativi) {
  std::set<std::string> presenti;
  for (const Dispositivo& d : hal_.dispositivi()) presenti.insert(d.uid);
  const bool cheraBloccati = !bloccati_.empty();
  const int volte = tentativi == 1 ? 1 : tentativi == 2 ? 2 : 3;
  bool cambiato = false;
  // nostri_ is ordered by uid; entries that come back are erased as we go.
  for (auto it = nostri_.begin(); it != nostri_.end();) {
    const VoceDiario voce = it->second;
    if (presenti.count(voce.uid) == 0) {
      // Unplugged: it stays ours and in the journal, pending until it returns.
      bloccati_.erase(voce.uid);
      ++it;
      continue;
    }
    bool tornato = false;
    for (int t = 0; t < volte && !tornato; ++t) {
      (void)hal_.imposta(voce.uid, voce.elementi, false);
      tornato = !ribelle({DaRileggere{voce.uid, voce.elementi, voce.nome}}, false);
    }
    if (tornato) {
      it = nostri_.erase(it);
      bloccati_.erase(voce.uid);
      cambiato = true;
    } else {
      bloccati_[voce.uid] = voce.nome;
      ++it;
    }
  }
  // A failure is left to the next round, through diarioDaRiscrivere. A
  // write still pending from an earlier failure is retried here too: the
  // process may end before its next round, and a stale journal would make a
  // later start unmute microphones the user muted since.
  if (cambiato || diarioDaRiscrivere_) (void)salvaNostri();
  if (cheraBloccati && bloccati_.empty()) {
    sbloccatoAlle_ = static_cast<std::uint64_t>(orologio_.AdessoNs());
  }
}

void Muto::FinisciProtezione() {
  voluto_ = false;
  sistemaNostri(3);
  istantanea();
}

std::optional<std::string> Muto::muta() {
  if (voluto_) return std::nullopt;
  ultimaLettura_ = hal_.dispositivi();
  if (const auto bloccanti_ = bloccanti(ultimaLettura_); !bloccanti_.empty()) {
    // Nothing is muted, even what could be: never half muted.
    return PercheBloccato(bloccanti_);
  }
  const std::vector<Dispositivo> daMutare = mutabili(ultimaLettura_);
  if (daMutare.empty()) return std::string(kNessunMutabile);

  const std::map<std::string, VoceDiario> primaDiMutare = nostri_;
  for (const Dispositivo& d : daMutare) {
    // A device already muted by someone else is not ours to unmute later.
    if (d.muto != std::optional<bool>(true) && nostri_.count(d.uid) == 0) {
      nostri_.emplace(d.uid, VoceDa(d));
    }
  }
  // The journal goes to disk before the first mute command.
  if (!salvaNostri()) {
    nostri_ = primaDiMutare;
    return std::string(kSenzaDiarioNonMuto);
  }
  voluto_ = true;
  std::vector<DaRileggere> daRileggere;
  daRileggere.reserve(daMutare.size());
  for (const Dispositivo& d : daMutare) {
    if (nostri_.count(d.uid) != 0) (void)hal_.imposta(d.uid, *d.elementi, true);
    daRileggere.push_back(DaRileggere{d.uid, *d.elementi, d.nome});
  }
  // Every mutable device must read back muted, those muted from outside too.
  if (const auto nome = ribelle(daRileggere, true)) {
    FinisciProtezione();
    return TraGuillemet(*nome) + " non risulta muto dopo il comando: ho riattivato tutto";
  }
  istantanea();
  return std::nullopt;
}

}  // namespace zittofono
