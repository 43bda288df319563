/*
 * Formats Unix seconds as ISO 8601 UTC text for the journal; for example, 0 gives
 * "1970-01-01T00:00:00Z".
 */
#include "diario/orologio.h"

#include <ctime>

namespace zittofono {

std::string TestoIsoUtc(std::int64_t secondiUnix) {
  const std::time_t t = static_cast<std::time_t>(secondiUnix);
  std::tm tm{};
  // A time that gmtime_r cannot convert yields the epoch text.
  if (gmtime_r(&t, &tm) == nullptr) return "1970-01-01T00:00:00Z";
  char testo[32];
  const std::size_t n = std::strftime(testo, sizeof testo, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(testo, n);
}

}  // namespace zittofono
