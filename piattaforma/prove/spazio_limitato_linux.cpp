/*
 * Caps this process's address space at its current size, read from /proc/self/statm, plus a
 * margin, through RLIMIT_AS; sanitizer builds refuse.
 */
#include "spazio_limitato.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace piattaforma {
namespace {

// Bytes of address space this process holds now; 0 when unknown.
std::size_t SpazioUsato() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long pagine = 0;
  const int letti = std::fscanf(f, "%lu", &pagine);
  std::fclose(f);
  // The first statm field counts pages: 1000 pages of 4096 bytes give 4096000 bytes.
  return letti == 1 ? pagine * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

bool SpazioLimitabile() { return !kConSanitizer; }

bool LimitaSpazioIndirizzi(std::size_t margine) {
  const std::size_t usato = SpazioUsato();
  if (usato == 0) return false;
  rlimit limite;
  // The hard limit is set too, so it cannot be raised back.
  limite.rlim_cur = limite.rlim_max = usato + margine;
  return ::setrlimit(RLIMIT_AS, &limite) == 0;
}

}  // namespace piattaforma
