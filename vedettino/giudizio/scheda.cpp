#include "giudizio/scheda.h"

#include <map>
#include <vector>

#include "comune/testo.h"

namespace vedettino {

namespace {

// The only audio phrases that say a participant's state; anything else
// (e.g. "not muted", or the phrase merged with other words) is not trusted.
const std::map<std::string, bool, std::less<>>& PartiAudio() {
  static const std::map<std::string, bool, std::less<>> PARTI_AUDIO = {
      {"audio computer disattivato", true},
      {"audio computer attivato", false},
      {"audio del telefono disattivato", true},
      {"audio del telefono attivato", false},
      {"computer audio muted", true},
      {"computer audio unmuted", false},
      {"phone audio muted", true},
      {"phone audio unmuted", false},
  };
  return PARTI_AUDIO;
}

constexpr size_t kPiuCorta = sizeof("phone audio muted") - 1;

std::vector<std::string_view> Dividi(std::string_view testo) {
  constexpr std::string_view kSeparatore = ", ";
  std::vector<std::string_view> parti;
  size_t inizio = 0;
  for (;;) {
    size_t pos = testo.find(kSeparatore, inizio);
    if (pos == std::string_view::npos) {
      parti.push_back(testo.substr(inizio));
      return parti;
    }
    parti.push_back(testo.substr(inizio, pos - inizio));
    inizio = pos + kSeparatore.size();
  }
}

}  // namespace

std::optional<Scheda> leggiScheda(std::string_view testo) {
  std::vector<std::string_view> parti = Dividi(testo);
  if (parti.size() < 2) return std::nullopt;

  std::optional<size_t> primaAudio;
  bool muto = false;
  for (size_t i = 0; i < parti.size(); ++i) {
    // Only ASCII letters lowercase to the phrases' ASCII letters (one for
    // one), and trimming only shortens: a shorter part cannot be one.
    if (parti[i].size() < kPiuCorta) continue;
    auto it = PartiAudio().find(comune::Minuscolo(comune::TagliaSpazi(parti[i])));
    if (it == PartiAudio().end()) continue;
    if (!primaAudio) {
      primaAudio = i;
      muto = it->second;
    } else if (it->second != muto) {
      return std::nullopt;  // two audio parts that contradict each other
    }
  }
  if (!primaAudio || *primaAudio == 0) return std::nullopt;

  // A part such as "Audio originale disattivato" between the name and the
  // audio state ends the name without being the state.
  size_t fineNome = *primaAudio;
  for (size_t j = 1; j <= *primaAudio; ++j) {
    if (parti[j].size() >= 5 && comune::Minuscolo(parti[j]).find("audio") != std::string::npos) {
      fineNome = j;
      break;
    }
  }
  std::string nome;
  for (size_t j = 0; j < fineNome; ++j) {
    if (j > 0) nome += ", ";
    nome += parti[j];
  }
  nome = comune::Minuscolo(comune::TagliaSpazi(nome));
  if (nome.empty()) return std::nullopt;
  return Scheda{std::move(nome), muto};
}

}  // namespace vedettino
