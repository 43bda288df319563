// The participant tiles' grammar: one tile's accessibility description
// ("Elvio Tarcisio, Audio computer disattivato", "Kay Dunn, Computer audio
// muted") read as the participant's name and whether their audio is muted.
// Pure: no platform, no state.
#ifndef VEDETTINO_GIUDIZIO_SCHEDA_H_
#define VEDETTINO_GIUDIZIO_SCHEDA_H_

#include <optional>
#include <string>
#include <string_view>

namespace vedettino {

struct Scheda {
  std::string nome;  // lowercased display name
  bool muto = false;
  bool operator==(const Scheda&) const = default;
};

// The tile read from its description; absent when the text is not a tile
// with a name and one clear audio state.
[[nodiscard]] std::optional<Scheda> leggiScheda(std::string_view testo);

}  // namespace vedettino

#endif  // VEDETTINO_GIUDIZIO_SCHEDA_H_
