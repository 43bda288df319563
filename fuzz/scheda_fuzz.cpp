// Tile text parsing over arbitrary bytes. Properties: never crashes; the
// result is either nothing or a pair whose name is non-empty, lowercased,
// trimmed and valid UTF-8; and it is exactly what the tile grammar gives,
// computed here independently (split on ", ", audio parts by whole-part
// match after trimming and lowercasing, the name up to the first part that
// mentions "audio").
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "giudizio/scheda.h"
#include "supporto.h"

namespace {

using vedettino::Scheda;

// Tab or any Unicode space separator (category Zs) counts as space; line breaks such as "\n" do
// not, so they survive trimming.
bool spazio(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// ICU turns ill-formed UTF-8 into U+FFFD, so the model takes any bytes and whatever utf8() returns
// is valid UTF-8.
icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string minuscolo(std::string_view s) {
  icu::UnicodeString u = unicode(s);
  // The root locale gives language-neutral lowercasing, independent of the machine's locale.
  u.toLower(icu::Locale::getRoot());
  return utf8(u);
}

std::string taglia(std::string_view s) {
  const icu::UnicodeString u = unicode(s);
  // Both ends move by whole code points, so surrogate pairs are never split; "\xE3\x80\x80
  // Oreste\t" trims to "Oreste".
  int32_t a = 0, b = u.length();
  while (a < b && spazio(u.char32At(a))) a = u.moveIndex32(a, 1);
  while (b > a && spazio(u.char32At(u.moveIndex32(b, -1)))) b = u.moveIndex32(b, -1);
  return utf8(u.tempSubStringBetween(a, b));
}

// Exact match, so the caller must trim and lowercase first; true means muted, and "computer audio
// not muted" matches nothing.
std::optional<bool> parteAudio(const std::string& chiave) {
  static const std::array<std::pair<const char*, bool>, 8> kParti = {{
      {"audio computer disattivato", true},
      {"audio computer attivato", false},
      {"audio del telefono disattivato", true},
      {"audio del telefono attivato", false},
      {"computer audio muted", true},
      {"computer audio unmuted", false},
      {"phone audio muted", true},
      {"phone audio unmuted", false},
  }};
  for (const auto& [frase, muto] : kParti)
    if (chiave == frase) return muto;
  return std::nullopt;
}

// Independent model of the grammar: "Elvio Tarcisio, (Host, io), Audio computer disattivato" gives
// four parts, the audio part at index 3, the name "elvio tarcisio, (host, io)" and muto true.
std::optional<Scheda> atteso(const std::string& testo) {
  std::vector<std::string> parti;
  std::string::size_type da = 0;
  for (;;) {
    // Only a comma followed by a space splits; a bare "," stays inside its part.
    const auto a = testo.find(", ", da);
    parti.push_back(testo.substr(da, a == std::string::npos ? std::string::npos : a - da));
    if (a == std::string::npos) break;
    da = a + 2;
  }
  // A text without ", " is one part and cannot hold both a name and an audio part.
  if (parti.size() < 2) return std::nullopt;
  std::optional<std::size_t> prima;
  bool muto = false;
  for (std::size_t i = 0; i < parti.size(); ++i) {
    const auto flag = parteAudio(minuscolo(taglia(parti[i])));
    if (!flag) continue;
    if (!prima) {
      prima = i;
      muto = *flag;
    } else if (*flag != muto) {
      return std::nullopt;
    }
  }
  // An audio part at index 0 leaves nothing for the name.
  if (!prima || *prima == 0) return std::nullopt;
  std::size_t k = 1;
  while (k < *prima && minuscolo(parti[k]).find("audio") == std::string::npos) ++k;
  std::string nome = parti[0];
  for (std::size_t j = 1; j < k; ++j) nome += ", " + parti[j];
  nome = minuscolo(taglia(nome));
  // Empty only when the single name part is blank after trimming.
  if (nome.empty()) return std::nullopt;
  return Scheda{nome, muto};
}

// A tile text assembled from pieces the grammar cares about, so that the
// accepting paths are reached often and not only by luck.
std::string composto(fuzz::Lettore& in) {
  static const std::array<const char*, 24> kPezzi = {
      "Elvio Tarcisio",  "Audio computer disattivato", "Audio computer attivato",
      "AUDIO DEL TELEFONO ATTIVATO", "audio del telefono disattivato", "Computer audio muted",
      "Computer audio unmuted", "Phone audio muted", "phone audio UNMUTED",
      "Audio originale disattivato", "Video attivato", "Computer audio not muted",
      "Vallini", "Oreste", "Claudio", "(Host, io)", "", " ", "\t", "\xC2\xA0",
      "\xE2\x80\x83", "\n", "\xCE\xA3", "\xC4\xB0"};
  std::string s;
  const int n = in.byte() % 7;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t scelta = in.byte();
    std::string pezzo;
    // Values 200 to 255 take up to 12 raw bytes; the rest pick from the table.
    if (scelta < 200) {
      pezzo = kPezzi[scelta % kPezzi.size()];
    } else {
      pezzo = in.testo(12);
    }
    // Padding around the piece: spaces of several kinds.
    const std::uint8_t bordo = in.byte();
    if (bordo & 1) pezzo = " " + pezzo;
    if (bordo & 2) pezzo += "\t";
    if (bordo & 4) pezzo = "\xE3\x80\x80" + pezzo;  // ideographic space
    // Bit 8 joins with a bare ",", which does not split, so both pieces end up in one part.
    if (i > 0) s += (bordo & 8) ? "," : ", ";
    s += pezzo;
  }
  return s;
}

// Empty counts as trimmed; otherwise the first and last code points must not be spaces.
bool taglioFatto(const std::string& s) {
  const icu::UnicodeString u = unicode(s);
  if (u.isEmpty()) return true;
  return !spazio(u.char32At(0)) && !spazio(u.char32At(u.moveIndex32(u.length(), -1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  // An odd first byte builds the text from grammar pieces; an even one takes the remaining bytes
  // raw.
  const std::string testo = (in.byte() & 1) ? composto(in) : in.tutto();

  const std::optional<Scheda> s = vedettino::leggiScheda(testo);
  const std::optional<Scheda> a = atteso(testo);
  VERIFICA(s.has_value() == a.has_value(),
           "testo «" + fuzz::visibile(testo) + "»: " + (s ? "letto" : "scartato") +
               ", atteso " + (a ? "letto" : "scartato"));
  if (!s) return 0;
  VERIFICA(!s->nome.empty(), fuzz::visibile(testo));
  VERIFICA(fuzz::utf8Valido(s->nome), fuzz::visibile(s->nome));
  VERIFICA(minuscolo(s->nome) == s->nome, "nome non minuscolo: " + fuzz::visibile(s->nome));
  VERIFICA(taglioFatto(s->nome), "nome non tagliato: «" + fuzz::visibile(s->nome) + "»");
  VERIFICA(*s == *a, "testo «" + fuzz::visibile(testo) + "»: nome «" + fuzz::visibile(s->nome) +
                         "» muto " + std::to_string(s->muto) + ", atteso «" +
                         fuzz::visibile(a->nome) + "» muto " + std::to_string(a->muto));
  return 0;
}
