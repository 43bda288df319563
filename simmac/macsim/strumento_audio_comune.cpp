#include <algorithm>
#include <cctype>
#include <cstdio>

#include "macsim/strumento_audio.h"
#include "simmac/orologio_cicli.h"

namespace simmac::strumento {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

int Errore(int code, const std::string& text) {
  std::fprintf(stderr, "macsim: %s\n", text.c_str());
  return code;
}

std::optional<StatoAudioMac> LeggiAudio(StatoCondiviso& stato) {
  nlohmann::json doc = stato.Leggi();
  auto it = doc.find("audio");
  if (it == doc.end()) {
    Errore(kFallito, "nessun Mac simulato in " + stato.cartella() + ": usa 'macsim crea <scenario>'");
    return std::nullopt;
  }
  std::string error;
  auto s = StatoDaJson(*it, &error);
  if (!s) {
    Errore(kFallito, "stato audio illeggibile: " + error);
    return s;
  }
  // The mutes as programs see them now, after what others did to them.
  ApplicaRegoleMuto(*s, OrologioCicliMonotono()->AdessoNs());
  return s;
}

int ModificaAudio(StatoCondiviso& stato,
                  const std::function<std::optional<std::string>(StatoAudioMac&)>& change) {
  std::optional<std::string> problem;
  auto written = stato.Aggiorna([&](nlohmann::json& doc) {
    auto it = doc.find("audio");
    if (it == doc.end()) {
      problem = "nessun Mac simulato in " + stato.cartella() + ": usa 'macsim crea <scenario>'";
      return false;
    }
    std::string error;
    auto s = StatoDaJson(*it, &error);
    if (!s) {
      problem = "stato audio illeggibile: " + error;
      return false;
    }
    // As every writer of the shared Mac does: what others did to the mutes
    // up to now comes first, and a change of use made here counts from now.
    const std::int64_t adesso = OrologioCicliMonotono()->AdessoNs();
    ApplicaRegoleMuto(*s, adesso);
    problem = change(*s);
    if (problem) return false;
    ApplicaRegoleMuto(*s, adesso);
    doc["audio"] = *s;
    return true;
  });
  if (written) return Errore(kFallito, "scrittura dello stato fallita: " + *written);
  if (problem) return Errore(kFallito, *problem);
  return kFatto;
}

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

SimDispositivo* TrovaDispositivo(StatoAudioMac& s, const std::string& ref, std::string* error) {
  for (auto& d : s.dispositivi) {
    if (std::to_string(d.id) == ref || (!d.uid.empty() && d.uid == ref) || (d.name && *d.name == ref)) {
      return &d;
    }
  }
  std::vector<SimDispositivo*> found;
  for (auto& d : s.dispositivi) {
    if (!ref.empty() && d.name && Lower(*d.name).find(Lower(ref)) != std::string::npos) {
      found.push_back(&d);
    }
  }
  if (found.size() == 1) return found[0];
  if (error) {
    *error = found.empty() ? "nessun dispositivo '" + ref + "'"
                           : "'" + ref + "' indica più dispositivi: usa l'id o l'uid";
  }
  return nullptr;
}

}  // namespace simmac::strumento
