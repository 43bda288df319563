#include "giudizio/giudice.h"

#include <cmath>
#include <set>

namespace vedettino {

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

void Giudice::Impara(double ora) {
  std::vector<CambioMenu> tenuti;
  for (const CambioMenu& m : cambiMenu_) {
    // Too young: a tile may still follow the menu within the window.
    if (ora - m.t < FINESTRA_APPRENDIMENTO) {
      tenuti.push_back(m);
      continue;
    }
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

Verdetto Giudice::giro(std::optional<bool> menuMuto, const std::vector<Scheda>& schede,
                       double ora) {
  // 1. Absence and end of meeting.
  if (menuMuto || !schede.empty()) {
    assenteDal_.reset();
  } else if (!assenteDal_) {
    assenteDal_ = ora;
  } else if (ora - *assenteDal_ > FINE_RIUNIONE) {
    DimenticaTutto();
    assenteDal_ = ora;
  }

  // 2. Current tiles: a name counts as muted only when every copy is.
  std::map<std::string, bool> attuali;
  std::map<std::string, bool> concordi;
  for (const Scheda& s : schede) {
    auto [it, nuovo] = attuali.try_emplace(s.nome, s.muto);
    if (nuovo) {
      concordi[s.nome] = true;
    } else {
      if (it->second != s.muto) concordi[s.nome] = false;
      it->second = it->second && s.muto;
    }
  }

  // 3. Menu change.
  if (menuMuto) {
    if (menuPrima_ && *menuPrima_ != *menuMuto) cambiMenu_.push_back({*menuMuto, ora});
    menuPrima_ = menuMuto;
  }

  // 4. Tile changes.
  for (const auto& [nome, muto] : attuali) {
    auto prima = schedePrima_.find(nome);
    if (prima != schedePrima_.end() && prima->second != muto) {
      if (concordi[nome]) cambiSchede_.push_back({nome, muto, ora});
      if (muto)
        riattivate_.erase(nome);
      else
        riattivate_[nome] = ora;
    }
    schedePrima_[nome] = muto;
  }

  // 5. Push-to-talk window.
  std::erase_if(riattivate_, [&](const auto& voce) {
    auto a = attuali.find(voce.first);
    bool vivo = a != attuali.end() && !a->second;
    return !(vivo && ora - voce.second <= PROTEZIONE_PTT);
  });

  // 6. Learning.
  Impara(ora);

  // 7. Forgetting old tile changes.
  std::erase_if(cambiSchede_, [&](const CambioScheda& s) {
    return ora - s.t > 2 * FINESTRA_APPRENDIMENTO + 0.5;
  });

  // 8. Contradiction between a live menu and the learned tile.
  bool contraddice = false;
  if (mioNome_ && menuMuto == false && !attuali.empty()) {
    auto a = attuali.find(*mioNome_);
    contraddice = a != attuali.end() && a->second;
  }
  if (!contraddice) {
    contraddizioneDal_.reset();
  } else if (!contraddizioneDal_) {
    contraddizioneDal_ = ora;
  } else if (ora - *contraddizioneDal_ > CONTRADDIZIONE_MAX) {
    mioNome_.reset();
    conferme_ = 0;
    contraddizioneDal_.reset();
  }

  // 9. Tile opinion.
  std::optional<bool> opinione;
  std::string fonte;
  if (mioNome_) {
    if (auto a = attuali.find(*mioNome_); a != attuali.end()) {
      opinione = a->second;
      fonte = conferme_ >= 2 ? "scheda" : "scheda in prova";
    }
  } else if (attuali.size() == 1) {
    opinione = attuali.begin()->second;
    fonte = "unica scheda";
  }

  // 10. Verdict.
  if (menuMuto == false) {
    if (opinione == false) return {"attivo", "menù+" + fonte};
    return {"attivo", "menù"};
  }
  if (opinione == false) return {"attivo", fonte};
  if (!menuMuto) return {"sconosciuto", "nessuna fonte certa"};
  if (opinione == true && conferme_ >= 2) return {"muto", "menù+" + fonte};
  for (const auto& [nome, t] : riattivate_)
    if (!mioNome_ || nome != *mioNome_)
      return {"sconosciuto", "una scheda si è riattivata: forse sei tu"};
  if (opinione == true) return {"muto", "menù+" + fonte};
  return {"muto", "menù"};
}

}  // namespace vedettino
