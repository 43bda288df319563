// Reading Zoom's accessibility tree: the audio item of the meeting menu and
// the participant tiles of its windows. Both readings stop once the
// reading's deadline has passed; the tile walk is also bounded in size
// (MAX_NODI_PER_FINESTRA nodes and queue entries per window, children only
// down to MAX_PROFONDITA) so one huge or slow window cannot stall the
// polling loop. Every failed read, absent value or value of the wrong type
// counts as missing.
#ifndef VEDETTINO_AX_ALBERO_H_
#define VEDETTINO_AX_ALBERO_H_

#include <optional>
#include <string>
#include <vector>

#include "ax/scadenza.h"
#include "giudizio/scheda.h"
#include "piattaforma/ax.h"

namespace vedettino {

inline constexpr int MAX_NODI_PER_FINESTRA = 250;
inline constexpr int MAX_PROFONDITA = 4;

// The attribute's value; absent when the read fails or gives no value.
[[nodiscard]] std::optional<piattaforma::AxValore> attributo(
    piattaforma::Ax& ax, const piattaforma::AxElemento& elemento, const std::string& nome);
// "AXChildren" as elements; empty unless it is a list of elements.
std::vector<piattaforma::AxElemento> figli(piattaforma::Ax& ax, const piattaforma::AxElemento& elemento);
// "AXTitle" trimmed of white space and line breaks and lowercased; empty
// when missing or not a text.
std::string titolo(piattaforma::Ax& ax, const piattaforma::AxElemento& elemento);

// Whether the meeting menu's audio item says the user is muted (true) or
// live (false); absent when it cannot be read in time.
[[nodiscard]] std::optional<bool> menuMuto(piattaforma::Ax& ax,
                                           const piattaforma::AxElemento& applicazione,
                                           const Scadenza& scadenza);

// The tiles of every window, meeting windows first, in the order found.
std::vector<Scheda> leggiSchede(piattaforma::Ax& ax, const piattaforma::AxElemento& applicazione,
                                const Scadenza& scadenza);

}  // namespace vedettino

#endif  // VEDETTINO_AX_ALBERO_H_
