// Strings across the audio interface on a Mac: a StringRef is a retained
// CFStringRef, exactly what Core Audio hands out for a string property, so
// property data passes through as bytes and the caller releases it here.
#include <CoreFoundation/CoreFoundation.h>

#include <string>

#include "piattaforma/audio.h"

namespace piattaforma {
namespace {

CFStringRef CF(StringRef s) { return reinterpret_cast<CFStringRef>(s); }

}  // namespace

StringRef MakeString(const std::string& utf8) {
  // Null when the bytes are not UTF-8 (or memory ran out): the interface's
  // "no string".
  CFStringRef s = CFStringCreateWithBytes(kCFAllocatorDefault,
                                          reinterpret_cast<const UInt8*>(utf8.data()),
                                          static_cast<CFIndex>(utf8.size()),
                                          kCFStringEncodingUTF8, false);
  return reinterpret_cast<StringRef>(s);
}

std::string StringValue(StringRef s) {
  if (s == nullptr) return {};
  try {
    // Most strings keep their UTF-8 bytes at hand; the others are converted
    // in two passes, the first one only measuring.
    if (const char* diretto = CFStringGetCStringPtr(CF(s), kCFStringEncodingUTF8)) {
      return std::string(diretto);
    }
    const CFRange tutto = CFRangeMake(0, CFStringGetLength(CF(s)));
    // A lone UTF-16 surrogate has no UTF-8 form; '?' stands in for it
    // instead of cutting the string short there.
    const UInt8 sostituto = '?';
    CFIndex byte = 0;
    CFStringGetBytes(CF(s), tutto, kCFStringEncodingUTF8, sostituto, false, nullptr, 0, &byte);
    std::string testo(static_cast<std::size_t>(byte), '\0');
    CFIndex scritti = 0;
    CFStringGetBytes(CF(s), tutto, kCFStringEncodingUTF8, sostituto, false,
                     reinterpret_cast<UInt8*>(testo.data()), byte, &scritti);
    testo.resize(static_cast<std::size_t>(scritti));
    return testo;
  } catch (...) {
    // Out of memory: no exception leaves the interface; an empty text is
    // what an unreadable string reads as.
    return {};
  }
}

void ReleaseString(StringRef s) {
  if (s != nullptr) CFRelease(CF(s));
}

}  // namespace piattaforma
