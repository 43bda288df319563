/*
 * Turns each reading of the audio menu and the tiles into a verdict, keeping history between calls
 * to giro. giro runs fixed steps in order: note absence, merge tiles by name, log menu and tile
 * changes, close push-to-talk windows, learn the user's tile, drop old changes, check the learned
 * tile against the menu, then decide. A tile is learned from tile changes matching a menu change.
 * It stays 'in prova' until a second match confirms it, and a long absence or a lasting
 * contradiction forgets it.
 */
#include "giudizio/giudice.h"

#include <cmath>
#include <set>

namespace vedettino {

// Leaves assenteDal_ alone; the caller sets it right after.
void Giudice::DimenticaTutto() {
  mioNome_.reset();
  conferme_ = 0;
  menuPrima_.reset();
  schedePrima_.clear();
  cambiSchede_.clear();
  cambiMenu_.clear();
  riattivate_.clear();
  contraddizioneDal_.reset();
}

// Each menu change at least FINESTRA_APPRENDIMENTO old is consumed. If exactly one tile name
// changed the same way within the window on either side, that name gains a confirmation, or
// replaces a different learned name and restarts at 1.
void Giudice::Impara(double ora) {
  std::vector<CambioMenu> tenuti;
  for (const CambioMenu& m : cambiMenu_) {
    // Too young: a tile may still follow the menu within the window.
    if (ora - m.t < FINESTRA_APPRENDIMENTO) {
      tenuti.push_back(m);
      continue;
    }
    // Names, not changes, are counted, so one tile flipping twice still counts once; no matching
    // tile teaches nothing either.
    std::set<std::string> nomi;
    for (const CambioScheda& s : cambiSchede_)
      if (s.muto == m.muto && std::fabs(s.t - m.t) <= FINESTRA_APPRENDIMENTO) nomi.insert(s.nome);
    // Two or more tiles changing together is ambiguous: teach nothing.
    if (nomi.size() != 1) continue;
    const std::string& n = *nomi.begin();
    if (mioNome_ == n) {
      ++conferme_;
    } else {
      mioNome_ = n;
      conferme_ = 1;
    }
  }
  cambiMenu_ = std::move(tenuti);
}

// The first reading with nothing visible starts the absence timer. Once it exceeds FINE_RIUNIONE,
// everything learned is dropped and the timer restarts, so the wipe repeats after each further
// FINE_RIUNIONE of absence.
void Giudice::SegnaAssenza(bool visibile, double ora) {
  if (visibile) {
    assenteDal_.reset();
  } else if (!assenteDal_) {
    assenteDal_ = ora;
  } else if (ora - *assenteDal_ > FINE_RIUNIONE) {
    DimenticaTutto();
    assenteDal_ = ora;
  }
}

// Tiles sharing a name merge: the name is muted only if all of them are, and concordi is false
// when they disagree. For example, two same-named tiles, one muted and one not, give muti false
// and concordi false.
Giudice::SchedeAttuali Giudice::RiassumiSchede(const std::vector<Scheda>& schede) {
  SchedeAttuali attuali;
  for (const Scheda& s : schede) {
    auto [it, nuovo] = attuali.muti.try_emplace(s.nome, s.muto);
    if (nuovo) {
      attuali.concordi[s.nome] = true;
    } else {
      if (it->second != s.muto) attuali.concordi[s.nome] = false;
      it->second = it->second && s.muto;
    }
  }
  return attuali;
}

void Giudice::SegnaCambioMenu(std::optional<bool> menuMuto, double ora) {
  // An unknown menu neither logs a change nor clears the last known state, so a gap between two
  // equal known states logs nothing.
  if (!menuMuto) return;
  if (menuPrima_ && *menuPrima_ != *menuMuto) cambiMenu_.push_back({*menuMuto, ora});
  menuPrima_ = menuMuto;
}

void Giudice::SegnaCambiSchede(const SchedeAttuali& attuali, double ora) {
  for (const auto& [nome, muto] : attuali.muti) {
    // A name missing from this reading keeps its old state; a change is logged only against a name
    // seen before.
    auto prima = schedePrima_.find(nome);
    if (prima != schedePrima_.end() && prima->second != muto) {
      // Every name in muti has its entry in concordi.
      if (attuali.concordi.find(nome)->second) cambiSchede_.push_back({nome, muto, ora});
      // The reactivation record follows every change, even from disagreeing duplicates that
      // learning skips.
      if (muto)
        riattivate_.erase(nome);
      else
        riattivate_[nome] = ora;
    }
    schedePrima_[nome] = muto;
  }
}

void Giudice::ChiudiFinestrePtt(const std::map<std::string, bool>& muti, double ora) {
  // A reactivation survives only while its tile is present and unmuted and at most PROTEZIONE_PTT
  // has passed; a vanished tile ends it at once.
  std::erase_if(riattivate_, [&](const auto& voce) {
    auto a = muti.find(voce.first);
    bool vivo = a != muti.end() && !a->second;
    return !(vivo && ora - voce.second <= PROTEZIONE_PTT);
  });
}

void Giudice::DimenticaCambiVecchi(double ora) {
  std::erase_if(cambiSchede_, [&](const CambioScheda& s) {
    // A menu change waits FINESTRA_APPRENDIMENTO before use and matches tile changes up to that
    // far on either side, so a tile change can matter until about twice the window; 0.5 is added
    // as margin.
    return ora - s.t > 2 * FINESTRA_APPRENDIMENTO + 0.5;
  });
}

void Giudice::VerificaContraddizione(std::optional<bool> menuMuto,
                                     const std::map<std::string, bool>& muti, double ora) {
  bool contraddice = false;
  // A contradiction means a tile has been learned, the menu says unmuted, and that tile is present
  // and muted.
  if (mioNome_ && menuMuto == false && !muti.empty()) {
    auto a = muti.find(*mioNome_);
    contraddice = a != muti.end() && a->second;
  }
  // Any reading without a contradiction, including an unknown menu, restarts the count; only an
  // unbroken run longer than CONTRADDIZIONE_MAX drops the learned name.
  if (!contraddice) {
    contraddizioneDal_.reset();
  } else if (!contraddizioneDal_) {
    contraddizioneDal_ = ora;
  } else if (ora - *contraddizioneDal_ > CONTRADDIZIONE_MAX) {
    mioNome_.reset();
    conferme_ = 0;
    contraddizioneDal_.reset();
  }
}

Giudice::Opinione Giudice::OpinioneSchede(const std::map<std::string, bool>& muti) const {
  Opinione opinione;
  // With a learned name, only that tile counts; if it is absent there is no opinion, even when one
  // tile is visible.
  if (mioNome_) {
    if (auto a = muti.find(*mioNome_); a != muti.end()) {
      opinione.muto = a->second;
      opinione.fonte = conferme_ >= 2 ? "scheda" : "scheda in prova";
    }
  } else if (muti.size() == 1) {
    opinione.muto = muti.begin()->second;
    opinione.fonte = "unica scheda";
  }
  return opinione;
}

Verdetto Giudice::Decidi(std::optional<bool> menuMuto, const Opinione& opinione) const {
  const std::string& fonte = opinione.fonte;
  // An unmuted menu wins; the tile source is appended only when the tile agrees.
  if (menuMuto == false) {
    if (opinione.muto == false) return {"attivo", "menù+" + fonte};
    return {"attivo", "menù"};
  }
  // A tile saying unmuted overrides a muted or unknown menu; for example, muted menu, learned tile
  // unmuted, one confirmation gives attivo from 'scheda in prova'.
  if (opinione.muto == false) return {"attivo", fonte};
  if (!menuMuto) return {"sconosciuto", "nessuna fonte certa"};
  // A twice-confirmed tile agreeing with a muted menu is final, and reactivated tiles are ignored.
  if (opinione.muto == true && conferme_ >= 2) return {"muto", "menù+" + fonte};
  // Otherwise, any recently unmuted tile other than the learned one may be the user on
  // push-to-talk, so muted is not claimed.
  for (const auto& [nome, t] : riattivate_)
    if (!mioNome_ || nome != *mioNome_)
      return {"sconosciuto", "una scheda si è riattivata: forse sei tu"};
  if (opinione.muto == true) return {"muto", "menù+" + fonte};
  return {"muto", "menù"};
}

Verdetto Giudice::giro(std::optional<bool> menuMuto, const std::vector<Scheda>& schede,
                       double ora) {
  // Visible means the menu was read or at least one tile was found.
  SegnaAssenza(menuMuto || !schede.empty(), ora);
  const SchedeAttuali attuali = RiassumiSchede(schede);
  SegnaCambioMenu(menuMuto, ora);
  SegnaCambiSchede(attuali, ora);
  ChiudiFinestrePtt(attuali.muti, ora);
  // Changes are logged before Impara so this reading's changes can be matched, and
  // DimenticaCambiVecchi runs after it so that nothing still needed is dropped first.
  Impara(ora);
  DimenticaCambiVecchi(ora);
  VerificaContraddizione(menuMuto, attuali.muti, ora);
  return Decidi(menuMuto, OpinioneSchede(attuali.muti));
}

}  // namespace vedettino
