// Helpers of the end-to-end tests: the guard's JSON lines awaited with a
// deadline on a running program (comune::prove::Figlio), and the fake Mac
// file, rewritten atomically as an outside driver must.
#ifndef ZITTOFONO_PROVE_E2E_AIUTI_H_
#define ZITTOFONO_PROVE_E2E_AIUTI_H_

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "comune/prove/figlio.h"
#include "hal/finto_hal.h"

namespace zittofono::e2e {

using comune::prove::Figlio;
using comune::prove::kEntro;
using std::chrono::milliseconds;
using Monotono = std::chrono::steady_clock;  // deadlines of the waits

// The next line, which must be one JSON object; absent at the deadline or at
// the end of the output.
inline std::optional<nlohmann::json> RigaOggetto(Figlio& f, milliseconds entro = kEntro) {
  const std::optional<std::string> riga = f.Riga(entro);
  if (!riga) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(*riga, nullptr, false);
  EXPECT_TRUE(j.is_object()) << "not a JSON object: " << *riga;
  return j;
}

// Reads lines until one satisfies `cerca`; absent at the deadline.
inline std::optional<nlohmann::json> Attendi(
    Figlio& f, const std::function<bool(const nlohmann::json&)>& cerca,
    milliseconds entro = kEntro) {
  const auto scadenza = Monotono::now() + entro;
  for (;;) {
    const auto resto = std::chrono::duration_cast<milliseconds>(scadenza - Monotono::now());
    if (resto.count() <= 0) return std::nullopt;
    std::optional<nlohmann::json> j = RigaOggetto(f, resto);
    if (!j) return std::nullopt;
    if (cerca(*j)) return j;
  }
}

inline std::optional<nlohmann::json> AttendiEvento(Figlio& f, const std::string& evento,
                                                   milliseconds entro = kEntro) {
  return Attendi(
      f, [&](const nlohmann::json& j) { return j.value("evento", nlohmann::json()) == evento; },
      entro);
}

// The "dettagli" of a line, or a marker when there is no line.
inline std::string Dettagli(const std::optional<nlohmann::json>& j) {
  return j ? j->value("dettagli", std::string("?")) : std::string("(nessuna riga)");
}

// The fake Mac file, replaced atomically.
inline void ScriviMac(const std::filesystem::path& file, const std::vector<FintoHal::D>& lista) {
  const std::filesystem::path tmp = file.string() + ".tmp";
  std::ofstream(tmp, std::ios::binary | std::ios::trunc) << CodificaMacFinto(lista);
  std::filesystem::rename(tmp, file);
}

inline std::vector<FintoHal::D> LeggiMac(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream testo;
  testo << in.rdbuf();
  return DecodificaMacFinto(testo.str()).lista.value_or(std::vector<FintoHal::D>{});
}

// The real mute state of a fake device in the file (absent when missing).
inline std::optional<bool> MutoNelFile(const std::filesystem::path& file, const std::string& uid) {
  for (const FintoHal::D& d : LeggiMac(file)) {
    if (d.uid == uid) return d.muto;
  }
  return std::nullopt;
}

inline void CambiaMac(const std::filesystem::path& file, const std::string& uid,
                      const std::function<void(FintoHal::D&)>& modifica) {
  std::vector<FintoHal::D> lista = LeggiMac(file);
  for (FintoHal::D& d : lista) {
    if (d.uid == uid) modifica(d);
  }
  ScriviMac(file, lista);
}

// The journal files in a folder, sorted.
inline std::vector<std::string> DiariIn(const std::filesystem::path& cartella) {
  std::vector<std::string> nomi;
  std::error_code e;
  for (std::filesystem::directory_iterator it(cartella, e), fine; !e && it != fine;
       it.increment(e)) {
    const std::string n = it->path().filename().string();
    if (n.starts_with("diario-")) nomi.push_back(n);
  }
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace zittofono::e2e

#endif  // ZITTOFONO_PROVE_E2E_AIUTI_H_
