/*
 * FintoHal is a fake hardware layer kept as a vector of D records, which can be loaded from and
 * saved to a JSON file. DecodificaMacFinto and CodificaMacFinto convert between that JSON list and
 * the records. Every public call first runs carica, so changes made to the file from outside show
 * up on the next call, and imposta writes its change back through salva. A failed load keeps the
 * previous list and marks the file unreadable, which blocks saving until a later load succeeds.
 */
#include "hal/finto_hal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "comune/lettura_json.h"
#include "comune/testo_json.h"
#include "piattaforma/file_intero.h"

namespace zittofono {
namespace {

using nlohmann::json;

// Reads a required boolean or a required string; false on a wrong type.
bool PrendiBool(const json& o, const char* chiave, bool& dove, std::string& errore) {
  const auto it = o.find(chiave);
  if (it == o.end() || !it->is_boolean()) {
    errore = std::string("chiave \"") + chiave + "\" mancante o non booleana";
    return false;
  }
  // A required key that is missing or of the wrong type stops decoding of the whole file.
  dove = it->get<bool>();
  return true;
}

bool PrendiTesto(const json& o, const char* chiave, std::string& dove, std::string& errore) {
  const auto it = o.find(chiave);
  if (it == o.end() || !it->is_string()) {
    errore = std::string("chiave \"") + chiave + "\" mancante o non testuale";
    return false;
  }
  dove = it->get<std::string>();
  return true;
}

// Optional keys: missing or null means absent.
bool PrendiBoolFacoltativo(const json& o, const char* chiave, std::optional<bool>& dove,
                           std::string& errore) {
  const auto it = o.find(chiave);
  if (it == o.end() || it->is_null()) {
    dove.reset();
    return true;
  }
  if (!it->is_boolean()) {
    errore = std::string("chiave \"") + chiave + "\" non booleana";
    return false;
  }
  dove = it->get<bool>();
  return true;
}

// Missing or null gives absent, as for the optional booleans. Otherwise each entry must be a
// non-negative integer that fits in 32 bits. For example, -1, 1.5 or 4294967296 each reject the
// whole file.
bool PrendiElementi(const json& o, std::optional<std::vector<std::uint32_t>>& dove,
                    std::string& errore) {
  const auto it = o.find("elementi");
  if (it == o.end() || it->is_null()) {
    dove.reset();
    return true;
  }
  if (!it->is_array()) {
    errore = "chiave \"elementi\" non è una lista";
    return false;
  }
  // An empty array gives a present but empty list. That is not the same as absent: dispositivi
  // then reports a state, and imposta accepts the device.
  std::vector<std::uint32_t> elementi;
  for (const json& e : *it) {
    if (!e.is_number_unsigned() ||
        e.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      errore = "chiave \"elementi\" con un valore che non è un intero a 32 bit senza segno";
      return false;
    }
    elementi.push_back(static_cast<std::uint32_t>(e.get<std::uint64_t>()));
  }
  dove = std::move(elementi);
  return true;
}

// The whole file, or why it could not be read.
std::optional<std::string> LeggiTutto(const std::filesystem::path& file, std::string& errore) {
  piattaforma::ErroreFile e;
  std::optional<std::string> dati = piattaforma::LeggiFileIntero(file, &e);
  // Only a failure to open has an errno worth printing; later read failures get a generic message.
  if (!dati) errore = e.passo == piattaforma::PassoFile::kApertura ? std::strerror(e.errore)
                                                                  : "lettura non riuscita";
  return dati;
}

}  // namespace

// Stops at the first bad record and returns only an error, so one bad entry yields no list at all.
// The order of the && chain decides which key's error is reported, and it skips the remaining
// keys.
MacFintoDecodificato DecodificaMacFinto(const std::string& testo) {
  comune::LetturaJson lettura = comune::LeggiJson(testo);
  if (!lettura.valore) return {std::nullopt, lettura.errore};
  const json& radice = *lettura.valore;
  if (!radice.is_array()) return {std::nullopt, "il file non contiene una lista"};
  std::vector<FintoHal::D> lista;
  std::string errore;
  for (const json& o : radice) {
    if (!o.is_object()) return {std::nullopt, "un elemento della lista non è un oggetto"};
    FintoHal::D d;
    const bool ok = PrendiTesto(o, "uid", d.uid, errore) &&
                    PrendiTesto(o, "nome", d.nome, errore) &&
                    PrendiBool(o, "vero", d.vero, errore) &&
                    PrendiElementi(o, d.elementi, errore) &&
                    PrendiBool(o, "muto", d.muto, errore) &&
                    PrendiBool(o, "predefinito", d.predefinito, errore) &&
                    PrendiBool(o, "inAscolto", d.inAscolto, errore) &&
                    PrendiBool(o, "presente", d.presente, errore) &&
                    PrendiBool(o, "obbedisce", d.obbedisce, errore) &&
                    PrendiBoolFacoltativo(o, "ignoto", d.ignoto, errore) &&
                    PrendiBoolFacoltativo(o, "inAscoltoDaAltri", d.inAscoltoDaAltri, errore);
    if (!ok) return {std::nullopt, errore};
    lista.push_back(std::move(d));
  }
  return {std::move(lista), ""};
}

// Optional fields are written only when present, so on decoding they read back as absent and a
// round trip keeps them absent.
std::string CodificaMacFinto(const std::vector<FintoHal::D>& lista) {
  json radice = json::array();
  for (const FintoHal::D& d : lista) {
    json o = {{"uid", d.uid},           {"nome", d.nome},
              {"vero", d.vero},         {"muto", d.muto},
              {"predefinito", d.predefinito}, {"inAscolto", d.inAscolto},
              {"presente", d.presente}, {"obbedisce", d.obbedisce}};
    if (d.elementi) o["elementi"] = *d.elementi;
    if (d.ignoto) o["ignoto"] = *d.ignoto;
    if (d.inAscoltoDaAltri) o["inAscoltoDaAltri"] = *d.inAscoltoDaAltri;
    radice.push_back(std::move(o));
  }
  // Text that is not UTF-8 cannot be written as JSON; an empty result makes
  // the caller's save fail, which is silent by design.
  return comune::TestoJson(radice, 2).value_or("");
}

FintoHal::FintoHal(std::vector<D> lista_) : lista(std::move(lista_)) {}

// Loads at once, so a fake built from a file starts with its contents, or empty if the file cannot
// be read.
FintoHal::FintoHal(std::filesystem::path file_, Avviso avviso)
    : file(std::move(file_)), avviso_(std::move(avviso)) {
  carica();
}

void FintoHal::carica() {
  // A fake built from a vector has no file, so its list only changes through imposta.
  if (!file) return;
  std::string errore;
  if (std::optional<std::string> testo = LeggiTutto(*file, errore)) {
    MacFintoDecodificato letto = DecodificaMacFinto(*testo);
    if (letto.lista) {
      lista = *std::move(letto.lista);
      fileLeggibile_ = true;
      return;
    }
    errore = letto.errore;
  }
  // The list from the last good load stays in use; only saving is blocked.
  fileLeggibile_ = false;
  if (avviso_) {
    avviso_("[zittofono] Mac finto illeggibile (" + file->string() + "): " + errore);
  }
}

void FintoHal::salva() const {
  // Writing the stale list over an unreadable file would throw away what
  // is in it.
  if (!file || !fileLeggibile_) return;
  const std::string testo = CodificaMacFinto(lista);
  if (testo.empty()) return;
  // A temporary name of our own in the same folder, so an outside reader
  // never sees half a file.
  std::filesystem::path tmp = *file;
  // For a file named devices.json and pid 42, the temporary name is .devices.json.42.tmp. The pid
  // keeps two processes from sharing one temporary.
  tmp.replace_filename("." + file->filename().string() + "." +
                       std::to_string(::getpid()) + ".tmp");
  // A failure leaves the file as it was and the temporary name cleared.
  (void)piattaforma::SostituisciFile(*file, testo + "\n", tmp);
}

// Records with presente false are skipped, so an absent duplicate does not hide a present one with
// the same uid.
FintoHal::D* FintoHal::PrimoPresente(const std::string& uid) {
  for (D& d : lista) {
    if (d.uid == uid && d.presente) return &d;
  }
  return nullptr;
}

std::vector<Dispositivo> FintoHal::dispositivi() {
  carica();
  std::vector<Dispositivo> uscita;
  uscita.reserve(lista.size());
  for (const D& d : lista) {
    if (!d.presente) continue;
    // An unknown transport counts only while default or in use, as for
    // real devices.
    const bool vero = d.ignoto.value_or(false) ? (d.predefinito || d.inAscolto) : d.vero;
    std::optional<bool> muto;
    // muto is reported only for mutable records, matching Dispositivo's rule that muto is absent
    // when elementi is.
    if (d.elementi) muto = d.muto;
    uscita.push_back(Dispositivo{d.uid, d.nome, vero, d.elementi, muto, d.predefinito,
                                 d.inAscolto, d.inAscoltoDaAltri.value_or(d.inAscolto)});
  }
  return uscita;
}

bool FintoHal::imposta(const std::string& uid, const std::vector<std::uint32_t>&,
                       bool muto_) {
  carica();
  // The hook runs after the reload but before the lookup, even for a uid that matches no record.
  if (primaDiImpostare) primaDiImpostare(uid, muto_);
  // A fake device mutes as a whole: the element list is not looked at.
  D* d = PrimoPresente(uid);
  if (d == nullptr || !d->elementi) return false;
  // A record with obbedisce false still returns true and is saved with its state unchanged, like a
  // driver that ignores the mute. Only the read that follows reveals it.
  if (d->obbedisce) d->muto = muto_;
  salva();
  return true;
}

std::optional<bool> FintoHal::leggi(const std::string& uid,
                                    const std::vector<std::uint32_t>&) {
  carica();
  const D* d = PrimoPresente(uid);
  if (d == nullptr || !d->elementi) return std::nullopt;
  return d->muto;
}

// Unlike leggi, this ignores presente and elementi and returns the state of the first record with
// the uid.
std::optional<bool> FintoHal::muto(const std::string& uid) {
  carica();
  for (const D& d : lista) {
    if (d.uid == uid) return d.muto;
  }
  return std::nullopt;
}

}  // namespace zittofono
