#include "diario/diari.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"
#include "comune/testo_json.h"

namespace zittofono {
namespace {

using nlohmann::json;

constexpr const char* kPrefisso = "diario-";
constexpr const char* kSuffisso = ".json";

bool HaForma(const std::string& nome) {
  const std::string prefisso = kPrefisso, suffisso = kSuffisso;
  return nome.size() >= prefisso.size() + suffisso.size() &&
         nome.compare(0, prefisso.size(), prefisso) == 0 &&
         nome.compare(nome.size() - suffisso.size(), suffisso.size(), suffisso) == 0;
}

// The pid a name like "diario-<pid>.json" or ".diario-<pid>.tmp" carries
// between `prefisso` and `suffisso`: decimal digits only, within 32 bits.
std::optional<std::int32_t> PidNelNome(const std::string& nome, const std::string& prefisso,
                                       const std::string& suffisso) {
  if (nome.size() <= prefisso.size() + suffisso.size() ||
      nome.compare(0, prefisso.size(), prefisso) != 0 ||
      nome.compare(nome.size() - suffisso.size(), suffisso.size(), suffisso) != 0) {
    return std::nullopt;
  }
  const std::string cifre =
      nome.substr(prefisso.size(), nome.size() - prefisso.size() - suffisso.size());
  if (cifre.size() > 10) return std::nullopt;
  std::int64_t valore = 0;
  for (const char c : cifre) {
    if (c < '0' || c > '9') return std::nullopt;
    valore = valore * 10 + (c - '0');
  }
  if (valore > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(valore);
}

std::optional<VoceDiario> DecodificaVoce(const json& o) {
  if (!o.is_object()) return std::nullopt;
  const auto uid = o.find("uid");
  const auto nome = o.find("nome");
  const auto elementi = o.find("elementi");
  if (uid == o.end() || !uid->is_string() || nome == o.end() || !nome->is_string() ||
      elementi == o.end() || !elementi->is_array()) {
    return std::nullopt;
  }
  VoceDiario voce{uid->get<std::string>(), nome->get<std::string>(), {}};
  for (const json& e : *elementi) {
    if (!e.is_number_unsigned() ||
        e.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    voce.elementi.push_back(static_cast<std::uint32_t>(e.get<std::uint64_t>()));
  }
  return voce;
}

}  // namespace

std::optional<std::string> CodificaDiario(const Diario& diario) {
  json voci = json::array();
  for (const VoceDiario& v : diario.voci) {
    voci.push_back({{"uid", v.uid}, {"nome", v.nome}, {"elementi", v.elementi}});
  }
  const json radice = {{"pid", diario.pid}, {"aggiornato", diario.aggiornato},
                       {"voci", std::move(voci)}};
  return comune::TestoJson(radice);
}

std::optional<Diario> DecodificaDiario(const std::string& testo) {
  const comune::LetturaJson lettura = comune::LeggiJson(testo);
  if (!lettura.valore || !lettura.valore->is_object()) return std::nullopt;
  const json& o = *lettura.valore;
  const auto pid = o.find("pid");
  const auto aggiornato = o.find("aggiornato");
  const auto voci = o.find("voci");
  if (pid == o.end() || !pid->is_number_integer() || aggiornato == o.end() ||
      !aggiornato->is_string() || voci == o.end() || !voci->is_array()) {
    return std::nullopt;
  }
  Diario diario;
  if (pid->is_number_unsigned()) {
    if (pid->get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    diario.pid = static_cast<std::int32_t>(pid->get<std::uint64_t>());
  } else {
    const std::int64_t p = pid->get<std::int64_t>();
    if (p < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    diario.pid = static_cast<std::int32_t>(p);
  }
  diario.aggiornato = aggiornato->get<std::string>();
  for (const json& v : *voci) {
    std::optional<VoceDiario> voce = DecodificaVoce(v);
    if (!voce) return std::nullopt;
    diario.voci.push_back(*std::move(voce));
  }
  return diario;
}

Diari::Diari(std::filesystem::path cartella_, std::int32_t pid_)
    : Diari(std::move(cartella_), pid_, DiscoReale(), piattaforma::ProcessiDiSistema(),
            piattaforma::OrologioDiSistema()) {}

Diari::Diari(std::filesystem::path cartella_, std::int32_t pid_, DiscoDiari& disco,
             piattaforma::Processi& processi, piattaforma::Orologio& orologio, Avviso avviso)
    : cartella(std::move(cartella_)),
      pid(pid_),
      disco_(disco),
      processi_(processi),
      orologio_(orologio),
      avviso_(std::move(avviso)) {}

std::filesystem::path Diari::mio() const {
  return cartella / (std::string(kPrefisso) + std::to_string(pid) + kSuffisso);
}

bool Diari::scrivi(const std::vector<VoceDiario>& voci) {
  if (voci.empty()) {
    const Esito tolto = disco_.Rimuovi(mio());
    if (tolto.errore == ENOENT) return true;
    if (!tolto.Ok()) return false;
    // Make the deletion last: a journal that came back after a power cut
    // would make a later run unmute microphones the user muted since. The
    // deletion itself succeeded, which is what the caller asked about.
    (void)disco_.SincronizzaCartella(cartella);
    return true;
  }
  if (const Esito creata = disco_.CreaCartelle(cartella); !creata.Ok()) {
    if (avviso_) avviso_("[zittofono] cartella del diario non creata: " + creata.descrizione);
    return false;
  }
  Diario diario{pid, TestoIsoUtc(orologio_.SecondiUnix()), voci};
  std::sort(diario.voci.begin(), diario.voci.end(),
            [](const VoceDiario& a, const VoceDiario& b) { return a.uid < b.uid; });
  const std::optional<std::string> testo = CodificaDiario(diario);
  if (!testo) return false;

  const std::filesystem::path tmp = cartella / ("." + std::string(kPrefisso) +
                                                std::to_string(pid) + ".tmp");
  const DiscoDiari::Descrittore fd = disco_.ApriPerScrivere(tmp, 0600);
  if (fd < 0) return false;
  const std::int64_t scritti = disco_.Scrivi(fd, *testo);
  // On each failure below the temporary file goes; one that cannot be
  // removed now is removed by the next look at the folder (altrui).
  if (scritti != static_cast<std::int64_t>(testo->size())) {
    disco_.Chiudi(fd);
    (void)disco_.Rimuovi(tmp);
    return false;
  }
  const bool sincronizzato = disco_.Sincronizza(fd);
  disco_.Chiudi(fd);
  if (!sincronizzato) {
    (void)disco_.Rimuovi(tmp);
    return false;
  }
  if (!disco_.Rinomina(tmp, mio()).Ok()) {
    (void)disco_.Rimuovi(tmp);
    return false;
  }
  scrittoDaQuestoProcesso_ = true;
  // The rename itself must reach the disk; if this fails the old or the new
  // file is there, both complete.
  (void)disco_.SincronizzaCartella(cartella);
  return true;
}

DiariAltrui Diari::altrui(bool includiVivi) {
  DiariAltrui trovati;
  std::optional<std::vector<std::string>> nomi = disco_.Elenca(cartella);
  if (!nomi) return trovati;
  // A fixed order, so that which of two entries with one uid wins does not
  // depend on the file system.
  std::sort(nomi->begin(), nomi->end());
  const std::string proprio = mio().filename().string();
  if (!scrittoDaQuestoProcesso_ &&
      std::find(nomi->begin(), nomi->end(), proprio) != nomi->end()) {
    // Left by a predecessor with our pid. Skipped, it would be overwritten
    // or deleted by our own first write and its microphones left muted
    // with no journal anywhere; moved aside, it is adopted like any other.
    std::string altrove;
    for (int n = 1;; ++n) {
      altrove = std::string(kPrefisso) + std::to_string(pid) + "-precedente-" +
                std::to_string(n) + kSuffisso;
      if (std::find(nomi->begin(), nomi->end(), altrove) == nomi->end()) break;
    }
    if (disco_.Rinomina(cartella / proprio, cartella / altrove).Ok()) {
      // Not durable yet at worst: the file keeps its old name after a power
      // cut, and the next run moves it aside again.
      (void)disco_.SincronizzaCartella(cartella);
      *std::find(nomi->begin(), nomi->end(), proprio) = altrove;
      std::sort(nomi->begin(), nomi->end());
    }
  }
  for (const std::string& nome : *nomi) {
    // A write cut short by a kill leaves its temporary file; only a live
    // guard can still be renaming its own. Ours is never being written while
    // we look (writes run on the same queue).
    if (const auto dueTmp = PidNelNome(nome, "." + std::string(kPrefisso), ".tmp")) {
      // One that cannot be removed now is tried again at the next look.
      if (*dueTmp == pid || !helperVivo(*dueTmp, processi_)) (void)disco_.Rimuovi(cartella / nome);
      continue;
    }
    if (!HaForma(nome) || nome == proprio) continue;
    const std::filesystem::path file = cartella / nome;
    const std::optional<std::string> testo = disco_.Leggi(file);
    std::optional<Diario> diario;
    if (testo) diario = DecodificaDiario(*testo);
    if (!diario) {
      // Unreadable for us, but a live guard may be holding its only record
      // of what it muted under this name: neither adopted nor deleted.
      const auto delNome = PidNelNome(nome, kPrefisso, kSuffisso);
      if (!includiVivi && delNome && *delNome != pid && helperVivo(*delNome, processi_)) continue;
      trovati.rotti.push_back(file);
      continue;
    }
    // The pid written inside decides, not the one in the name.
    // Our own pid inside a file we did not write is a predecessor's, never
    // a live instance.
    if (!includiVivi && diario->pid != pid && helperVivo(diario->pid, processi_)) {
      for (const VoceDiario& voce : diario->voci) trovati.diVivi.insert(voce.uid);
      continue;
    }
    trovati.letti.emplace_back(file, *std::move(diario));
  }
  return trovati;
}

bool Diari::cancella(const std::filesystem::path& file) {
  const Esito tolto = disco_.Rimuovi(file);
  return tolto.Ok() || tolto.errore == ENOENT;
}

}  // namespace zittofono
