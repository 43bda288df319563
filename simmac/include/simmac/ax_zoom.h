// The accessibility side of the shared simulated Mac, as data: the member
// "ax" of the state folder's document, and a ready-made Zoom client to put
// into it.
//
// Layout of "ax":
//   "affidabile":   bool, whether programs are trusted for accessibility
//                   (absent: not trusted, as for a program never allowed)
//   "rifiutato":    bool, trusted but refused (absent: no): whatever
//                   "affidabile" says, the trust check reads true while
//                   every call on an application's element fails with
//                   kAXErrorAPIDisabled, as a Mac does after the app was
//                   removed from the Accessibility list or re-signed
//   "applicazioni": [{"bundle": text, "pid": int, "elemento": element}], the
//                   running applications in the system's order
//   "zoom":         the Zoom model below, when Zoom was put there by
//                   ScriviZoom (its application entry is derived from it)
// An element is an object with any of:
//   "ruolo", "titolo", "descrizione" (texts), "abilitato" (bool): the
//       attributes AXRole, AXTitle, AXDescription, AXEnabled; a value of
//       another JSON type is handed out as that type, null as "no value"
//   "figli": [element] (AXChildren), "barraMenu": element (AXMenuBar),
//   "finestre": [element] (AXWindows)
//   "attributi": {name: value}, any other attribute
//   "ritardo": seconds every call on this element takes
#ifndef SIMMAC_AX_ZOOM_H_
#define SIMMAC_AX_ZOOM_H_

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "piattaforma/ax.h"

namespace simmac {

inline constexpr const char* kZoomBundle = "us.zoom.xos";

// The Zoom client in a meeting, as far as its accessibility shows it.
struct ZoomSimulato {
  enum class Lingua { kItaliano, kInglese };
  // The audio item of the meeting menu: it offers to mute (the user is
  // live), to unmute (muted), to unmute but disabled, or it is missing.
  enum class Audio { kAttivo, kMuto, kDisabilitato, kNessuno };

  piattaforma::AxPid pid = 4242;
  Lingua lingua = Lingua::kItaliano;
  bool inRiunione = true;               // false: no meeting menu, no meeting window
  Audio audio = Audio::kAttivo;
  std::vector<std::string> schede;      // descriptions of the participant tiles
  double ritardoMenu = 0;               // on the menu bar
  double ritardoFinestra = 0;           // on the meeting window
  double ritardoSchede = 0;             // on every tile
};

// The application element of that client.
nlohmann::json ElementoZoom(const ZoomSimulato& zoom);

// Reads Zoom's model from the document; absent when Zoom is not running.
std::optional<ZoomSimulato> LeggiZoom(const nlohmann::json& documento);
// Puts Zoom (model and application entry, replacing any earlier Zoom) into
// the document, or removes it when `zoom` is absent. Other applications
// and the rest of the document are kept.
void ScriviZoom(nlohmann::json& documento, const std::optional<ZoomSimulato>& zoom);
void ScriviAffidabile(nlohmann::json& documento, bool affidabile);
void ScriviRifiutato(nlohmann::json& documento, bool rifiutato);

// Words used by the tool; absent for an unknown word.
[[nodiscard]] std::optional<ZoomSimulato::Audio> AudioDaParola(const std::string& parola);
[[nodiscard]] std::optional<ZoomSimulato::Lingua> LinguaDaParola(const std::string& parola);

}  // namespace simmac

#endif  // SIMMAC_AX_ZOOM_H_
