// A JSON value as a Core Foundation property list, as Core Audio takes
// descriptions (an aggregate device's): string → CFString, bool →
// CFBoolean, integer → CFNumber (SInt64), floating point → CFNumber
// (Float64), array → CFArray, object → CFDictionary with CFString keys.
// Null and binary values have no counterpart and are refused. An aggregate
// device's description goes through DescrizioneAggregatoCF, which gives the
// keys Apple documents as numbers a CFNumber.
#ifndef MAC_SRC_JSON_CF_H_
#define MAC_SRC_JSON_CF_H_

#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "possesso_cf.h"

namespace mac {

// UTF-8 bytes as a new CFString; null when they are not UTF-8.
[[nodiscard]] inline CFStringRef StringaCF(const std::string& utf8) noexcept {
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(utf8.data()),
                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

// *cf receives a new object owning everything below it. kAudio_ParamError
// for a value without a counterpart (or text that is not UTF-8),
// kAudio_MemFullError when Core Foundation could not allocate; on failure
// everything built so far is released. May throw only std::bad_alloc.
[[nodiscard]] inline piattaforma::OSStatus CFDaJson(const nlohmann::json& valore,
                                                    PossessoCF<CFTypeRef>* cf);

// One function per kind of value, each with CFDaJson's contract for that kind.

[[nodiscard]] inline piattaforma::OSStatus TestoCF(const nlohmann::json& valore,
                                                   PossessoCF<CFTypeRef>* cf) {
  CFStringRef testo = StringaCF(valore.get_ref<const std::string&>());
  if (testo == nullptr) return kAudio_ParamError;
  cf->reset(testo);
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus BooleanoCF(const nlohmann::json& valore,
                                                      PossessoCF<CFTypeRef>* cf) {
  // The two booleans are shared constants; retained so that the owner
  // releases them like anything else.
  cf->reset(CFRetain(valore.get<bool>() ? kCFBooleanTrue : kCFBooleanFalse));
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus InteroCF(const nlohmann::json& valore,
                                                    PossessoCF<CFTypeRef>* cf) {
  // CFNumber has no unsigned 64-bit type: larger values are refused
  // rather than wrapped.
  if (valore.is_number_unsigned() &&
      valore.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<SInt64>::max())) {
    return kAudio_ParamError;
  }
  const SInt64 numero = valore.get<SInt64>();
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &numero);
  if (n == nullptr) return kAudio_MemFullError;
  cf->reset(n);
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus DecimaleCF(const nlohmann::json& valore,
                                                      PossessoCF<CFTypeRef>* cf) {
  const Float64 numero = valore.get<Float64>();
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &numero);
  if (n == nullptr) return kAudio_MemFullError;
  cf->reset(n);
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus ListaCF(const nlohmann::json& valore,
                                                   PossessoCF<CFTypeRef>* cf) {
  PossessoCF<CFMutableArrayRef> lista(
      CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  if (!lista) return kAudio_MemFullError;
  for (const nlohmann::json& elemento : valore) {
    PossessoCF<CFTypeRef> e;
    const piattaforma::OSStatus stato = CFDaJson(elemento, &e);
    if (stato != noErr) return stato;
    CFArrayAppendValue(lista.get(), e.get());  // the array retains its own reference
  }
  cf->reset(lista.release());
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus DizionarioCF(const nlohmann::json& valore,
                                                        PossessoCF<CFTypeRef>* cf) {
  PossessoCF<CFMutableDictionaryRef> dizionario(CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!dizionario) return kAudio_MemFullError;
  for (auto voce = valore.begin(); voce != valore.end(); ++voce) {
    PossessoCF<CFStringRef> k(StringaCF(voce.key()));
    if (!k) return kAudio_ParamError;
    PossessoCF<CFTypeRef> v;
    const piattaforma::OSStatus stato = CFDaJson(voce.value(), &v);
    if (stato != noErr) return stato;
    CFDictionarySetValue(dizionario.get(), k.get(), v.get());  // retains key and value
  }
  cf->reset(dizionario.release());
  return noErr;
}

[[nodiscard]] inline piattaforma::OSStatus CFDaJson(const nlohmann::json& valore,
                                                    PossessoCF<CFTypeRef>* cf) {
  using Tipo = nlohmann::json::value_t;
  switch (valore.type()) {
    case Tipo::string:
      return TestoCF(valore, cf);
    case Tipo::boolean:
      return BooleanoCF(valore, cf);
    case Tipo::number_integer:
    case Tipo::number_unsigned:
      return InteroCF(valore, cf);
    case Tipo::number_float:
      return DecimaleCF(valore, cf);
    case Tipo::array:
      return ListaCF(valore, cf);
    case Tipo::object:
      return DizionarioCF(valore, cf);
    default:
      return kAudio_ParamError;
  }
}

// Keys that Apple's header documents with a CFNumber value: an aggregate
// device's "private", "stacked" and "tapautostart", a sub-device's or a
// tap's "drift".
[[nodiscard]] inline bool ChiaveNumericaAggregato(std::string_view chiave) noexcept {
  return chiave == "private" || chiave == "stacked" || chiave == "tapautostart" ||
         chiave == "drift";
}

// `valore` with every boolean under one of those keys, at any depth, turned
// into the number 0 or 1: the description says "true", Core Audio reads a
// number there, and a CFBoolean is not what the header promises it reads.
inline void NumeriPerChiaviAggregato(nlohmann::json& valore) {
  if (valore.is_array()) {
    for (nlohmann::json& elemento : valore) NumeriPerChiaviAggregato(elemento);
    return;
  }
  if (!valore.is_object()) return;
  for (auto voce = valore.begin(); voce != valore.end(); ++voce) {
    if (voce.value().is_boolean() && ChiaveNumericaAggregato(voce.key())) {
      voce.value() = voce.value().get<bool>() ? 1 : 0;
    } else {
      NumeriPerChiaviAggregato(voce.value());
    }
  }
}

// An aggregate device's description as Core Audio takes it (see CFDaJson
// and NumeriPerChiaviAggregato). May throw only std::bad_alloc.
[[nodiscard]] inline piattaforma::OSStatus DescrizioneAggregatoCF(
    const nlohmann::json& descrizione, PossessoCF<CFTypeRef>* cf) {
  nlohmann::json numerica = descrizione;
  NumeriPerChiaviAggregato(numerica);
  return CFDaJson(numerica, cf);
}

}  // namespace mac

#endif  // MAC_SRC_JSON_CF_H_
