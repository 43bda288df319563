// JSON documents in the shape of the fake Mac file and of a journal file,
// built from the fuzzer's bytes: mostly the right keys and types, sometimes a
// key missing, doubled, of the wrong type, null, or a number at a boundary,
// so that the decoders' accepting and refusing paths are both reached. Also
// the expected verdict on any text, computed from the format's rules.
#ifndef FUZZ_DOCUMENTI_H_
#define FUZZ_DOCUMENTI_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "json_controlli.h"
#include "supporto.h"

namespace fuzz {

using nlohmann::json;

// A value of any type, boundaries included.
inline json qualsiasi(Lettore& in) {
  switch (in.byte() % 14) {
    case 0: return "x";
    case 1: return true;
    case 2: return 0;
    case 3: return -1;
    case 4: return std::uint64_t{4294967295u};
    case 5: return std::uint64_t{4294967296u};
    case 6: return 1.5;
    case 7: return 2.0;
    case 8: return nullptr;
    case 9: return json::array();
    case 10: return json::object();
    case 11: return std::numeric_limits<std::int64_t>::min();
    case 12: return std::int64_t{2147483648};
    default: return std::int64_t{-2147483648};
  }
}

// A text that can be written as JSON (difficult pieces, never invalid).
inline std::string testoValido(Lettore& in) {
  std::string s = in.bit() ? in.testo(10) : pezzoDifficile(in);
  return utf8Valido(s) ? s : pezzoDifficile(in);
}

// Mostly the right value, now and then anything.
template <typename Giusto>
json valore(Lettore& in, Giusto giusto) {
  return in.byte() % 8 == 0 ? qualsiasi(in) : json(giusto());
}

inline json elementi(Lettore& in) {
  json lista = json::array();
  for (int n = in.byte() % 4; n > 0; --n)
    lista.push_back(valore(in, [&] { return static_cast<std::uint64_t>(in.byte() % 3); }));
  return lista;
}

// Puts `chiave` in the object unless the input says to leave it out.
template <typename Giusto>
void metti(Lettore& in, json& o, const char* chiave, Giusto giusto) {
  if (in.byte() % 16 != 0) o[chiave] = valore(in, giusto);
}

inline json macFinto(Lettore& in) {
  json lista = json::array();
  for (int n = in.byte() % 4; n > 0; --n) {
    if (in.byte() % 16 == 0) {
      lista.push_back(qualsiasi(in));
      continue;
    }
    json o = json::object();
    const auto booleano = [&] { return in.bit(); };
    metti(in, o, "uid", [&] { return testoValido(in); });
    metti(in, o, "nome", [&] { return testoValido(in); });
    metti(in, o, "vero", booleano);
    metti(in, o, "elementi", [&] { return in.bit() ? elementi(in) : json(nullptr); });
    metti(in, o, "muto", booleano);
    metti(in, o, "predefinito", booleano);
    metti(in, o, "inAscolto", booleano);
    metti(in, o, "presente", booleano);
    metti(in, o, "obbedisce", booleano);
    metti(in, o, "ignoto", [&] { return in.bit() ? json(in.bit()) : json(nullptr); });
    metti(in, o, "inAscoltoDaAltri", [&] { return in.bit() ? json(in.bit()) : json(nullptr); });
    if (in.byte() % 4 == 0) o["sconosciuta"] = qualsiasi(in);
    lista.push_back(std::move(o));
  }
  return lista;
}

inline json diario(Lettore& in) {
  json o = json::object();
  metti(in, o, "pid", [&] { return static_cast<std::int32_t>(in.u32()); });
  metti(in, o, "aggiornato", [&] { return std::string("2026-12-12T13:00:00Z"); });
  metti(in, o, "voci", [&] {
    json voci = json::array();
    for (int n = in.byte() % 4; n > 0; --n) {
      json v = json::object();
      metti(in, v, "uid", [&] { return testoValido(in); });
      metti(in, v, "nome", [&] { return testoValido(in); });
      metti(in, v, "elementi", [&] { return elementi(in); });
      voci.push_back(in.byte() % 16 == 0 ? qualsiasi(in) : std::move(v));
    }
    return voci;
  });
  return o;
}

// The text of a generated document, sometimes with one byte changed or cut
// short, so that near-misses of the syntax are tried too.
inline std::string testoDi(Lettore& in, const json& documento) {
  std::string s = documento.dump(in.bit() ? -1 : 2);
  const std::uint8_t guasto = in.byte();
  if (!s.empty() && guasto % 8 == 0) s[in.u16() % s.size()] = static_cast<char>(in.byte());
  if (!s.empty() && guasto % 8 == 1) s.resize(in.u16() % s.size());
  return s;
}

// What a decoder must do with a text: accept it, refuse it, or either (a
// number written as 2.0 or -0 where an unsigned integer is expected: the
// format's rules do not settle those).
enum class Verdetto { accetta, rifiuta, indifferente };

inline Verdetto peggiore(Verdetto a, Verdetto b) {
  if (a == Verdetto::rifiuta || b == Verdetto::rifiuta) return Verdetto::rifiuta;
  if (a == Verdetto::indifferente || b == Verdetto::indifferente) return Verdetto::indifferente;
  return Verdetto::accetta;
}

// An integer in [minimo, massimo] written in JSON.
inline Verdetto intero(const json& v, double minimo, double massimo) {
  if (v.is_number_unsigned())
    return static_cast<double>(v.get<std::uint64_t>()) <= massimo ? Verdetto::accetta
                                                                  : Verdetto::rifiuta;
  if (v.is_number_integer()) {
    const auto x = v.get<std::int64_t>();
    if (x == 0) return Verdetto::indifferente;  // "-0"
    return x >= minimo && x <= massimo ? Verdetto::accetta : Verdetto::rifiuta;
  }
  if (v.is_number_float()) {
    const double x = v.get<double>();
    return std::isfinite(x) && std::floor(x) == x && x >= minimo && x <= massimo
               ? Verdetto::indifferente
               : Verdetto::rifiuta;
  }
  return Verdetto::rifiuta;
}

inline Verdetto listaElementi(const json& v) {
  if (!v.is_array()) return Verdetto::rifiuta;
  Verdetto esito = Verdetto::accetta;
  for (const json& e : v) esito = peggiore(esito, intero(e, 0, 4294967295.0));
  return esito;
}

inline Verdetto chiave(const json& o, const char* nome, bool (json::*tipo)() const,
                       bool facoltativa) {
  const auto it = o.find(nome);
  if (it == o.end() || it->is_null()) return facoltativa ? Verdetto::accetta : Verdetto::rifiuta;
  return ((*it).*tipo)() ? Verdetto::accetta : Verdetto::rifiuta;
}

inline Verdetto attesoMacFinto(const json* radice) {
  if (radice == nullptr || !radice->is_array()) return Verdetto::rifiuta;
  Verdetto esito = Verdetto::accetta;
  for (const json& o : *radice) {
    if (!o.is_object()) return Verdetto::rifiuta;
    for (const char* k : {"uid", "nome"}) esito = peggiore(esito, chiave(o, k, &json::is_string, false));
    for (const char* k : {"vero", "muto", "predefinito", "inAscolto", "presente", "obbedisce"})
      esito = peggiore(esito, chiave(o, k, &json::is_boolean, false));
    for (const char* k : {"ignoto", "inAscoltoDaAltri"})
      esito = peggiore(esito, chiave(o, k, &json::is_boolean, true));
    const auto el = o.find("elementi");
    if (el != o.end() && !el->is_null()) esito = peggiore(esito, listaElementi(*el));
  }
  return esito;
}

inline Verdetto attesoDiario(const json* radice) {
  if (radice == nullptr || !radice->is_object()) return Verdetto::rifiuta;
  const json& o = *radice;
  const auto pid = o.find("pid");
  if (pid == o.end()) return Verdetto::rifiuta;
  Verdetto esito = intero(*pid, -2147483648.0, 2147483647.0);
  esito = peggiore(esito, chiave(o, "aggiornato", &json::is_string, false));
  const auto voci = o.find("voci");
  if (voci == o.end() || !voci->is_array()) return Verdetto::rifiuta;
  for (const json& v : *voci) {
    if (!v.is_object()) return Verdetto::rifiuta;
    esito = peggiore(esito, chiave(v, "uid", &json::is_string, false));
    esito = peggiore(esito, chiave(v, "nome", &json::is_string, false));
    const auto el = v.find("elementi");
    esito = peggiore(esito, el == v.end() ? Verdetto::rifiuta : listaElementi(*el));
  }
  return esito;
}

}  // namespace fuzz

#endif  // FUZZ_DOCUMENTI_H_
