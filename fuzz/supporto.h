// Helpers shared by the fuzz targets: a reader that turns the fuzzer's bytes
// into choices, a UTF-8 validity test, and the check that stops a run with a
// message when a property is broken (the crash libFuzzer records, and the
// failure the corpus replay reports).
#ifndef FUZZ_SUPPORTO_H_
#define FUZZ_SUPPORTO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void violazione(const char* file, int riga, const char* condizione,
                                    const std::string& dettagli) {
  std::fprintf(stderr, "%s:%d: proprietà violata: %s\n", file, riga, condizione);
  if (!dettagli.empty()) std::fprintf(stderr, "  %s\n", dettagli.c_str());
  std::fflush(stderr);
  std::abort();
}

// VERIFICA(cond, details): details is any expression giving a std::string,
// evaluated only on failure.
#define VERIFICA(cond, dettagli)                                       \
  do {                                                                 \
    if (!(cond)) ::fuzz::violazione(__FILE__, __LINE__, #cond, (dettagli)); \
  } while (0)

// Choices drawn from the input, front to back. Once the bytes run out every
// choice is 0 / empty, so every input decodes to something.
class Lettore {
 public:
  Lettore(const std::uint8_t* dati, std::size_t n) : dati_(dati), n_(n) {}

  bool finito() const { return pos_ >= n_; }
  std::size_t resto() const { return n_ - pos_; }

  std::uint8_t byte() { return pos_ < n_ ? dati_[pos_++] : 0; }
  // Sequenced explicitly: the operands of | may be evaluated in any order,
  // and clang and g++ must decode the same input the same way.
  std::uint32_t u16() {
    const std::uint32_t basso = byte();
    return basso | (static_cast<std::uint32_t>(byte()) << 8);
  }
  std::uint32_t u32() {
    const std::uint32_t basso = u16();
    return basso | (u16() << 16);
  }
  // A value in [0, n); 0 when n is 0.
  std::uint32_t sotto(std::uint32_t n) { return n == 0 ? 0 : (n <= 256 ? byte() : u32()) % n; }
  bool bit() { return byte() & 1; }

  // Up to `massimo` raw bytes, the length taken from the input.
  std::string testo(std::size_t massimo) {
    std::size_t lung = sotto(static_cast<std::uint32_t>(massimo) + 1);
    if (lung > resto()) lung = resto();
    std::string s(reinterpret_cast<const char*>(dati_ + pos_), lung);
    pos_ += lung;
    return s;
  }
  // Everything left.
  std::string tutto() {
    std::string s(reinterpret_cast<const char*>(dati_ + pos_), resto());
    pos_ = n_;
    return s;
  }

 private:
  const std::uint8_t* dati_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool utf8Valido(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t lung;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      lung = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      lung = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      lung = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + lung > s.size()) return false;
    for (std::size_t k = 1; k < lung; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((lung == 3 && cp < 0x800) || (lung == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += lung;
  }
  return true;
}

// A printable rendering of bytes for failure messages.
inline std::string visibile(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace fuzz

#endif  // FUZZ_SUPPORTO_H_
