// The journal decoder over arbitrary texts (raw bytes, or generated
// documents near the format). Properties: never crashes; it accepts exactly
// the journals the format allows and keeps every field as written; what it
// accepted encodes to compact text (sorted keys, "\/") that decodes to the
// same journal. Through the store: a journal file with that text is listed
// either as read (with the same content) or as broken, never dropped, and a
// good file beside it is still read.
#include <cstdint>
#include <string>

#include "diario/diari.h"
#include "prove/disco_in_memoria.h"
#include "documenti.h"
#include "orologio_manuale.h"
#include "processi_finti.h"
#include "supporto.h"

namespace {

using fuzz::Verdetto;
using nlohmann::json;
using zittofono::Diario;

void confrontaCampi(const Diario& d, const json& o, const std::string& testo) {
  bool uguali = d.pid == o["pid"].get<std::int64_t>() && d.aggiornato == o["aggiornato"] &&
                d.voci.size() == o["voci"].size();
  for (std::size_t i = 0; uguali && i < d.voci.size(); ++i) {
    const json& v = o["voci"][i];
    std::vector<std::uint32_t> elementi;
    for (const json& e : v["elementi"]) elementi.push_back(e.get<std::uint32_t>());
    uguali = d.voci[i].uid == v["uid"] && d.voci[i].nome == v["nome"] &&
             d.voci[i].elementi == elementi;
  }
  VERIFICA(uguali, "diario diverso dal testo «" + fuzz::visibile(testo) + "»");
}

void giroDiRitorno(const Diario& d) {
  const std::optional<std::string> scritto = zittofono::CodificaDiario(d);
  VERIFICA(scritto.has_value(), "diario accettato ma non riscrivibile");
  const auto difetto = fuzz::formaCompatta(*scritto, /*barraEscapata=*/true);
  VERIFICA(!difetto, *difetto + " in «" + fuzz::visibile(*scritto) + "»");
  VERIFICA(fuzz::chiaviOrdinate(nlohmann::ordered_json::parse(*scritto)),
           "chiavi non ordinate: " + fuzz::visibile(*scritto));
  const std::optional<Diario> riletto = zittofono::DecodificaDiario(*scritto);
  VERIFICA(riletto && *riletto == d, "riscritto e riletto non è lo stesso: " + fuzz::visibile(*scritto));
}

void attraversoLoStore(const std::string& testo, const std::optional<Diario>& decodificato) {
  zittofono::DiscoInMemoria disco;
  piattaforma::ProcessiFinti processi;  // no other process exists
  piattaforma::OrologioManuale orologio;
  const std::filesystem::path cartella = "/diari";
  const Diario buono{8, "2026-12-12T13:00:00Z", {{"BuiltInMicrophoneDevice", "Microfono", {0}}}};
  disco.Metti(cartella / "diario-7.json", testo);
  disco.Metti(cartella / "diario-8.json", *zittofono::CodificaDiario(buono));
  disco.Metti(cartella / "diario-1.json", testo);  // the store's own file: never listed
  zittofono::Diari diari(cartella, 1, disco, processi, orologio, [](const std::string&) {});

  const zittofono::DiariAltrui trovati = diari.altrui(/*includiVivi=*/true);
  bool settePerso = true, ottoLetto = false;
  for (const auto& [file, diario] : trovati.letti) {
    VERIFICA(file.filename() != "diario-1.json", "il proprio file è stato elencato");
    if (file.filename() == "diario-7.json") {
      VERIFICA(decodificato && diario == *decodificato, "letto dallo store ma non decodificabile");
      settePerso = false;
    }
    if (file.filename() == "diario-8.json") ottoLetto = diario == buono;
  }
  for (const auto& file : trovati.rotti) {
    VERIFICA(file.filename() != "diario-1.json", "il proprio file è stato elencato");
    if (file.filename() == "diario-7.json") {
      VERIFICA(!decodificato, "un diario leggibile è stato dato per rotto");
      settePerso = false;
    }
  }
  VERIFICA(!settePerso, "il diario sparisce dall'elenco: «" + fuzz::visibile(testo) + "»");
  VERIFICA(ottoLetto, "il diario buono accanto non è stato letto");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Lettore in(data, size);
  const std::string testo = in.byte() % 4 == 0 ? in.tutto() : fuzz::testoDi(in, fuzz::diario(in));

  const json radice = json::parse(testo, nullptr, false);
  const Verdetto atteso = fuzz::attesoDiario(radice.is_discarded() ? nullptr : &radice);
  const std::optional<Diario> d = zittofono::DecodificaDiario(testo);
  if (atteso != Verdetto::indifferente) {
    VERIFICA(d.has_value() == (atteso == Verdetto::accetta),
             std::string(d ? "accettato" : "rifiutato") + ": «" + fuzz::visibile(testo) + "»");
  }
  if (d) {
    if (atteso == Verdetto::accetta) confrontaCampi(*d, radice, testo);
    giroDiRitorno(*d);
  }
  attraversoLoStore(testo, d);
  return 0;
}
