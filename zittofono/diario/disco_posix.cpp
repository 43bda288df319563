// The journal's file operations on a POSIX system. errno becomes an Esito
// here and nowhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "diario/disco_diari.h"
#include "piattaforma/file.h"
#include "piattaforma/file_intero.h"

namespace zittofono {
namespace {

Esito EsitoDaErrno(int errore) {
  if (errore == 0) return {};
  return {errore, std::strerror(errore)};
}

class DiscoPosix final : public DiscoDiari {
 public:
  [[nodiscard]] Esito CreaCartelle(const std::filesystem::path& cartella) override {
    std::error_code ec;
    std::filesystem::create_directories(cartella, ec);
    if (!ec) return {};
    return {ec.value() != 0 ? ec.value() : EIO, ec.message()};
  }

  [[nodiscard]] std::optional<std::vector<std::string>> Elenca(
      const std::filesystem::path& cartella) override {
    std::error_code ec;
    std::filesystem::directory_iterator it(cartella, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> nomi;
    for (const std::filesystem::directory_iterator fine; it != fine; it.increment(ec)) {
      nomi.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    return nomi;
  }

  [[nodiscard]] std::optional<std::string> Leggi(const std::filesystem::path& file) override {
    return piattaforma::LeggiFileIntero(file);
  }

  [[nodiscard]] Descrittore ApriPerScrivere(const std::filesystem::path& file, unsigned permessi) override {
    // Whatever stands at the temporary name (a stray file from a crash, or a
    // link planted there) goes first, and the file is created afresh: never
    // opened through a link, so the journal cannot be written elsewhere.
    const int fd = piattaforma::ApriNuovoPerScrivere(file, permessi);
    if (fd < 0) return -1;
    // The umask must not change the journal's private mode.
    ::fchmod(fd, static_cast<mode_t>(permessi));
    return fd;
  }

  [[nodiscard]] std::int64_t Scrivi(Descrittore fd, std::string_view dati) override {
    ssize_t n;
    do {
      n = ::write(fd, dati.data(), dati.size());
    } while (n < 0 && errno == EINTR);
    return n;
  }

  [[nodiscard]] bool Sincronizza(Descrittore fd) override {
    return piattaforma::SincronizzaSulDisco(fd);
  }

  void Chiudi(Descrittore fd) override { ::close(fd); }

  [[nodiscard]] Esito Rinomina(const std::filesystem::path& da, const std::filesystem::path& a) override {
    return EsitoDaErrno(::rename(da.c_str(), a.c_str()) == 0 ? 0 : errno);
  }

  [[nodiscard]] Esito Rimuovi(const std::filesystem::path& file) override {
    return EsitoDaErrno(::unlink(file.c_str()) == 0 ? 0 : errno);
  }

  [[nodiscard]] bool SincronizzaCartella(const std::filesystem::path& cartella) override {
    return piattaforma::SincronizzaCartella(cartella);
  }
};

}  // namespace

DiscoDiari& DiscoReale() {
  static DiscoPosix disco;
  return disco;
}

}  // namespace zittofono
