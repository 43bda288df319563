#include "giudizio/scheda.h"

#include <gtest/gtest.h>

namespace vedettino {

void PrintTo(const Scheda& s, std::ostream* os) { *os << "(" << s.nome << ", " << s.muto << ")"; }

namespace {

struct Caso {
  const char* testo;
  std::optional<Scheda> atteso;
};

// One row per rule of the grammar.
const Caso kCasi[] = {
    // Italian and English clients, computer and phone audio.
    {"Elvio Tarcisio, Audio computer disattivato", Scheda{"elvio tarcisio", true}},
    {"Elvio Tarcisio, Audio computer attivato", Scheda{"elvio tarcisio", false}},
    {"Elvio Tarcisio, Audio del telefono disattivato", Scheda{"elvio tarcisio", true}},
    {"Elvio Tarcisio, Audio del telefono attivato", Scheda{"elvio tarcisio", false}},
    {"Kay Dunn, Computer audio muted", Scheda{"kay dunn", true}},
    {"Kay Dunn, Computer audio unmuted", Scheda{"kay dunn", false}},
    {"Kay Dunn, Phone audio muted", Scheda{"kay dunn", true}},
    {"Kay Dunn, Phone audio unmuted", Scheda{"kay dunn", false}},
    // No audio part, an unknown phrase, a phrase merged with other words.
    {"Elvio Tarcisio, Video attivato", std::nullopt},
    {"Elvio Tarcisio, Computer audio not muted", std::nullopt},
    {"Elvio Tarcisio, Audio computer attivato e video disattivato", std::nullopt},
    // A part between name and state that mentions audio ends the name.
    {"Elvio Tarcisio, Audio originale disattivato, Audio computer attivato",
     Scheda{"elvio tarcisio", false}},
    {"Vallini, Claudio Audiofilo, Audio computer attivato", Scheda{"vallini", false}},
    {"Vallini, AUDIO, Audio computer attivato", Scheda{"vallini", false}},
    // Commas inside the name come back as they were.
    {"Vallini, Oreste, Audio computer attivato", Scheda{"vallini, oreste", false}},
    {"Elvio Tarcisio (Host, io), Audio computer attivato", Scheda{"elvio tarcisio (host, io)", false}},
    // Two audio parts: contradicting gives nothing, agreeing gives the flag.
    {"Elvio Tarcisio, Audio computer attivato, Audio computer disattivato", std::nullopt},
    {"Elvio Tarcisio, Audio computer attivato, Computer audio unmuted", Scheda{"elvio tarcisio", false}},
    {"Elvio Tarcisio, Audio computer disattivato, Video attivato", Scheda{"elvio tarcisio", true}},
    // No name before the audio part, no separator, empty name.
    {"Audio computer attivato, Elvio Tarcisio", std::nullopt},
    {"Elvio Tarcisio,Audio computer attivato", std::nullopt},
    {"Audio computer attivato", std::nullopt},
    {"  , Audio computer attivato", std::nullopt},
    {"", std::nullopt},
    // An empty piece stays a part of the name; the joined name is trimmed.
    {"Elvio, , Audio computer attivato", Scheda{"elvio,", false}},
    // Case and spaces around parts do not matter.
    {"  ELVIO Tarcisio , AUDIO COMPUTER DISATTIVATO  ", Scheda{"elvio tarcisio", true}},
    {"Elvio\tTarcisio\t,  \tAudio computer attivato\t", Scheda{"elvio\ttarcisio", false}},
    // Unicode space separators are trimmed (no-break, ideographic)...
    {"\u00a0Élvio Tàrcisio\u3000, Audio computer attivato\u00a0", Scheda{"élvio tàrcisio", false}},
    // ...line breaks are not.
    {"Elvio Tarcisio, Audio computer attivato\n", std::nullopt},
    {"\nElvio, Audio computer attivato", Scheda{"\nelvio", false}},
    // Full Unicode lowercasing: İ becomes i + combining dot, final sigma.
    {"İPEK, Audio computer attivato", Scheda{"i\u0307pek", false}},
    {"ΟΔΟΣ, Audio computer disattivato", Scheda{"οδος", true}},
    // The Kelvin sign lowercases to an ASCII k.
    {"\u212aay Dunn, Computer audio muted", Scheda{"kay dunn", true}},
};

TEST(LeggiScheda, FollowsTheGrammar) {
  for (const Caso& c : kCasi) {
    SCOPED_TRACE(c.testo);
    EXPECT_EQ(leggiScheda(c.testo), c.atteso);
  }
}

TEST(LeggiScheda, InvalidUtf8IsReadNotTrusted) {
  // Stray bytes become replacement characters; the tile is still a tile.
  auto s = leggiScheda("Elvio \xff, Audio computer attivato");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->nome, "elvio \xef\xbf\xbd");
}

}  // namespace
}  // namespace vedettino
