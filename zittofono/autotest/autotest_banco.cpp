/*
 * Backs the self-test bench: Banco hands out numbered folders under one per-process base and lists
 * the journals in them. The Testo, Esito and Lista helpers turn values into the strings the checks
 * compare. The fake-device builders each start from a D with only uid and name set and change a
 * few fields. DiscoGuastabile forwards every disk call to a fresh DiscoReale, except that opening
 * for writing and removing fail while guasto is set. Scena builds a Diari on its own disk and a
 * Muto on that Diari.
 */
#include "autotest/autotest_banco.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

namespace zittofono::autotest_banco {

Banco::Banco(Stampa stampa)
    : verifiche_(std::move(stampa)),
      base_([] {
        std::error_code errore;
        std::filesystem::path tmp = std::filesystem::temp_directory_path(errore);
        // Falls back to /tmp when the system gives no temporary directory.
        if (errore) tmp = "/tmp";
        // The pid keeps two self-tests running at once apart, e.g. /tmp/zittofono-autotest-4242.
        return tmp / ("zittofono-autotest-" + std::to_string(::getpid()));
      }()) {}

std::filesystem::path Banco::Cartella() {
  // Incremented first, so the first folder is c1.
  ++contatore_;
  std::filesystem::path c = base_ / ("c" + std::to_string(contatore_));
  std::error_code ignorato;
  // Also creates the base folder on first use.
  std::filesystem::create_directories(c, ignorato);
  return c;
}

std::vector<std::string> Banco::file(const std::filesystem::path& cartella) const {
  std::vector<std::string> nomi;
  std::error_code errore;
  // The error_code form stops the loop on failure instead of throwing.
  for (std::filesystem::directory_iterator it(cartella, errore), fine; !errore && it != fine;
       it.increment(errore)) {
    std::string nome = it->path().filename().string();
    if (nome.starts_with("diario-")) nomi.push_back(std::move(nome));
  }
  // A listing broken midway counts as none, not as a partial list.
  if (errore) return {};
  // Directory order is unspecified; sorting makes the lists comparable as text.
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

std::string Testo(bool valore) { return valore ? "true" : "false"; }

std::string Testo(std::optional<bool> valore) {
  return valore ? Testo(*valore) : std::string("assente");
}

std::string TestoLista(const std::vector<std::string>& lista) {
  std::string t = "[";
  for (std::size_t i = 0; i < lista.size(); ++i) {
    if (i > 0) t += ", ";
    t += "\"" + lista[i] + "\"";
  }
  return t + "]";
}

std::string TestoNumeri(const std::vector<std::uint32_t>& lista) {
  std::string t = "[";
  for (std::size_t i = 0; i < lista.size(); ++i) {
    if (i > 0) t += ", ";
    t += std::to_string(lista[i]);
  }
  return t + "]";
}

std::string Testo(std::int64_t valore) { return std::to_string(valore); }

std::string EsitoMuta(const std::optional<std::string>& motivo) {
  return motivo ? *motivo : std::string("ok");
}

std::string EsitoGiro(const std::optional<std::string>& messaggio) {
  return messaggio ? *messaggio : std::string("niente");
}

std::vector<std::string> Lista(const nlohmann::json& stato, const char* chiave) {
  std::vector<std::string> valori;
  const auto it = stato.find(chiave);
  // A missing key or a non-array value gives an empty list.
  if (it == stato.end() || !it->is_array()) return valori;
  for (const nlohmann::json& v : *it) {
    // Non-string entries keep their JSON text, e.g. 3 becomes "3".
    valori.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  }
  return valori;
}

namespace {

// Only uid and nome are set; every other field keeps D's default.
D NuovoFinto(std::string uid, std::string nome) {
  D d;
  d.uid = std::move(uid);
  d.nome = std::move(nome);
  return d;
}

}  // namespace

D MicInterno(bool predefinito) {
  D d = NuovoFinto(kUidMicInterno, "Microfono MacBook Air");
  d.predefinito = predefinito;
  return d;
}

D IPhone() {
  D d = NuovoFinto("IPHONE", "Microfono di iPhone");
  // As in NessunoHaIlMuto, where a lone device without elementi makes muta refuse.
  d.elementi = std::nullopt;
  return d;
}

D ZoomVirtuale() {
  D d = NuovoFinto("ZOOMV", "ZoomAudioDevice");
  d.vero = false;
  return d;
}

D AirPods() {
  D d = NuovoFinto("AIRPODS", "AirPods di Elvio");
  d.elementi = std::nullopt;
  d.predefinito = true;
  return d;
}

D MicUsb() { return NuovoFinto("USB", "Mic USB"); }

D MicStereo() {
  D d = NuovoFinto("STEREO", "Mic stereo");
  // Two channels; PerCanale expects the journal entry to hold [1, 2].
  d.elementi = std::vector<std::uint32_t>{1, 2};
  d.predefinito = true;
  return d;
}

D InterfacciaIgnota() {
  D d = NuovoFinto("IGNOTO", "Interfaccia senza trasporto");
  d.elementi = std::nullopt;
  d.predefinito = true;
  d.ignoto = true;
  return d;
}

// The scenarios' default Mac: the built-in default mic, the iPhone and Zoom's virtual device.
std::vector<D> macDiElvio() { return {MicInterno(), IPhone(), ZoomVirtuale()}; }

void Cambia(FintoHal& hal, const std::string& uid, const std::function<void(D&)>& modifica) {
  for (D& d : hal.lista) {
    if (d.uid == uid) {
      modifica(d);
      // Stops at the first match, so later devices with the same uid stay as they are.
      return;
    }
  }
}

Esito DiscoGuastabile::CreaCartelle(const std::filesystem::path& cartella) {
  return DiscoReale().CreaCartelle(cartella);
}
std::optional<std::vector<std::string>> DiscoGuastabile::Elenca(
    const std::filesystem::path& cartella) {
  return DiscoReale().Elenca(cartella);
}
std::optional<std::string> DiscoGuastabile::Leggi(const std::filesystem::path& file) {
  return DiscoReale().Leggi(file);
}
DiscoDiari::Descrittore DiscoGuastabile::ApriPerScrivere(const std::filesystem::path& file,
                                                        unsigned permessi) {
  // -1 stands for the open that failed.
  return guasto ? -1 : DiscoReale().ApriPerScrivere(file, permessi);
}
std::int64_t DiscoGuastabile::Scrivi(Descrittore fd, std::string_view dati) {
  return DiscoReale().Scrivi(fd, dati);
}
bool DiscoGuastabile::Sincronizza(Descrittore fd) { return DiscoReale().Sincronizza(fd); }
void DiscoGuastabile::Chiudi(Descrittore fd) { DiscoReale().Chiudi(fd); }
Esito DiscoGuastabile::Rinomina(const std::filesystem::path& da, const std::filesystem::path& a) {
  return DiscoReale().Rinomina(da, a);
}
Esito DiscoGuastabile::Rimuovi(const std::filesystem::path& file) {
  // EACCES with the system's text for it; the file stays.
  if (guasto) return Esito{EACCES, std::generic_category().message(EACCES)};
  return DiscoReale().Rimuovi(file);
}
bool DiscoGuastabile::SincronizzaCartella(const std::filesystem::path& cartella) {
  return DiscoReale().SincronizzaCartella(cartella);
}

// disco is declared before diari and diari before muto, so each exists when the next is built on
// it.
Scena::Scena(FintoHal& hal, const std::filesystem::path& cartella, std::int32_t pid)
    : diari(cartella, pid, disco, piattaforma::ProcessiDiSistema(),
            piattaforma::OrologioDiSistema()),
      muto(hal, diari, piattaforma::OrologioDiSistema(), Rilettura{2, 0}) {}

}  // namespace zittofono::autotest_banco
