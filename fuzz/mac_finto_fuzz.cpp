// The fake Mac file decoder over arbitrary texts (raw bytes, or generated
// documents near the format). Properties: never crashes; it accepts exactly
// the texts the format allows (a JSON array of objects with the required
// keys and types), and then keeps every field as written; its own encoding
// of what it accepted decodes to the same list (nothing lost), with sorted
// keys and the optional keys left out when absent; a refusal gives a reason.
// Through a file-backed fake Mac: a bad file gives exactly one "Mac finto
// illeggibile" line and leaves the last good list in force.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documenti.h"
#include "hal/finto_hal.h"
#include "supporto.h"

namespace {

using fuzz::Verdetto;
using nlohmann::json;
using zittofono::FintoHal;

std::optional<bool> facoltativo(const json& o, const char* k) {
  const auto it = o.find(k);
  if (it == o.end() || it->is_null()) return std::nullopt;
  return it->get<bool>();
}

// Each decoded record against its object in the text.
void confrontaCampi(const std::vector<FintoHal::D>& lista, const json& radice,
                    const std::string& testo) {
  VERIFICA(lista.size() == radice.size(), "numero di dispositivi in «" + fuzz::visibile(testo) + "»");
  for (std::size_t i = 0; i < lista.size(); ++i) {
    const FintoHal::D& d = lista[i];
    const json& o = radice[i];
    const auto el = o.find("elementi");
    std::optional<std::vector<std::uint32_t>> elementi;
    if (el != o.end() && !el->is_null()) {
      elementi.emplace();
      for (const json& e : *el) elementi->push_back(static_cast<std::uint32_t>(e.get<std::uint64_t>()));
    }
    const bool uguali = d.uid == o["uid"] && d.nome == o["nome"] && d.vero == o["vero"] &&
                        d.muto == o["muto"] && d.predefinito == o["predefinito"] &&
                        d.inAscolto == o["inAscolto"] && d.presente == o["presente"] &&
                        d.obbedisce == o["obbedisce"] && d.elementi == elementi &&
                        d.ignoto == facoltativo(o, "ignoto") &&
                        d.inAscoltoDaAltri == facoltativo(o, "inAscoltoDaAltri");
    VERIFICA(uguali, "dispositivo " + std::to_string(i) + " diverso dal testo «" +
                         fuzz::visibile(testo) + "»");
  }
}

void giroDiRitorno(const std::vector<FintoHal::D>& lista) {
  const std::string scritto = zittofono::CodificaMacFinto(lista);
  VERIFICA(!scritto.empty(), "lista accettata ma non riscrivibile");
  const auto riletto = zittofono::DecodificaMacFinto(scritto);
  VERIFICA(riletto.lista && *riletto.lista == lista,
           "riscritta e riletta non è la stessa: «" + fuzz::visibile(scritto) + "» " + riletto.errore);
  const auto ordinato = nlohmann::ordered_json::parse(scritto, nullptr, false);
  VERIFICA(!ordinato.is_discarded() && fuzz::chiaviOrdinate(ordinato),
           "chiavi non ordinate: " + fuzz::visibile(scritto));
  for (std::size_t i = 0; i < lista.size(); ++i) {
    VERIFICA(ordinato[i].contains("elementi") == lista[i].elementi.has_value() &&
                 ordinato[i].contains("ignoto") == lista[i].ignoto.has_value() &&
                 ordinato[i].contains("inAscoltoDaAltri") == lista[i].inAscoltoDaAltri.has_value(),
             "chiavi facoltative: " + fuzz::visibile(scritto));
  }
}

// One file per fuzzing process, removed at exit, in memory when the machine
// has a memory file system (a disk shared with builds makes every write slow).
// The name lives on the heap and is never freed, so the exit handler can
// still read it.
const std::filesystem::path& fileDiProva() {
  static const std::filesystem::path* file = [] {
    std::error_code ec;
    const std::filesystem::path cartella = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
    auto* p = new std::filesystem::path(cartella /
                                        ("fuzz-mac-finto-" + std::to_string(::getpid()) + ".json"));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(fileDiProva(), ec);
    });
    return p;
  }();
  return *file;
}

void scrivi(const std::filesystem::path& file, const std::string& testo) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << testo;
}

// The file-backed fake Mac: a good file, then the fuzzed one.
void attraversoIlFile(const std::string& testo, const zittofono::MacFintoDecodificato& decodificato) {
  const std::vector<FintoHal::D> buona = {{.uid = "BuiltInMicrophoneDevice",
                                           .nome = "Microfono MacBook Air",
                                           .predefinito = true}};
  const std::filesystem::path& file = fileDiProva();
  scrivi(file, zittofono::CodificaMacFinto(buona));
  std::vector<std::string> righe;
  FintoHal hal(file, [&](const std::string& r) { righe.push_back(r); });
  VERIFICA(righe.empty() && hal.lista == buona, "il file buono non si legge");

  scrivi(file, testo);
  const std::vector<zittofono::Dispositivo> visti = hal.dispositivi();
  if (decodificato.lista) {
    VERIFICA(righe.empty(), "file buono segnalato: " + righe.front());
    VERIFICA(hal.lista == *decodificato.lista, "il file letto non è quello decodificato");
  } else {
    const std::string inizio = "[zittofono] Mac finto illeggibile (" + file.string() + "): ";
    VERIFICA(righe.size() == 1 && righe[0].rfind(inizio, 0) == 0,
             righe.empty() ? std::string("nessuna riga") : righe[0]);
    VERIFICA(hal.lista == buona, "un file illeggibile ha cambiato la lista");
  }
  std::size_t presenti = 0;
  for (const auto& d : hal.lista) presenti += d.presente;
  VERIFICA(visti.size() == presenti, "dispositivi elencati " + std::to_string(visti.size()) +
                                         ", presenti " + std::to_string(presenti));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  const std::string testo = in.byte() % 4 == 0 ? in.tutto() : fuzz::testoDi(in, fuzz::macFinto(in));

  const json radice = json::parse(testo, nullptr, false);
  const Verdetto atteso = fuzz::attesoMacFinto(radice.is_discarded() ? nullptr : &radice);
  const zittofono::MacFintoDecodificato d = zittofono::DecodificaMacFinto(testo);

  VERIFICA(d.lista.has_value() != !d.errore.empty(), "errore «" + d.errore + "» con lista " +
                                                         std::to_string(d.lista.has_value()));
  if (atteso != Verdetto::indifferente) {
    VERIFICA(d.lista.has_value() == (atteso == Verdetto::accetta),
             std::string(d.lista ? "accettato" : "rifiutato (" + d.errore + ")") + ": «" +
                 fuzz::visibile(testo) + "»");
  }
  if (d.lista) {
    if (atteso == Verdetto::accetta) confrontaCampi(*d.lista, radice, testo);
    giroDiRitorno(*d.lista);
  }
  attraversoIlFile(testo, d);
  return 0;
}
