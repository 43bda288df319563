#include "base/sistema.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "piattaforma/processi.h"

namespace captorio {
namespace {

class FiloReale final : public Filo {
 public:
  explicit FiloReale(std::thread filo) : filo_(std::move(filo)) {}
  ~FiloReale() override {
    // A thread object still joinable at destruction would end the process.
    if (filo_.joinable()) filo_.detach();
  }
  void Join() override {
    if (filo_.joinable()) filo_.join();
  }
  void Detach() override {
    if (filo_.joinable()) filo_.detach();
  }

 private:
  std::thread filo_;
};

class SistemaPosix final : public Sistema {
 public:
  std::unique_ptr<Filo> AvviaFilo(const std::string& nome, std::function<void()> corpo) override {
    try {
      return std::make_unique<FiloReale>(std::thread([nome, corpo = std::move(corpo)] {
        // A thread without its name is still a thread: the result is only
        // for listings.
        (void)piattaforma::ProcessiDiSistema().NominaFiloCorrente(nome.c_str());
        corpo();
      }));
    } catch (const std::system_error&) {
      return nullptr;  // the only way std::thread reports a failed start
    }
  }
  int ImpostaNonBloccante(int fd) override {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return errno;
    if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return errno;
    return 0;
  }
};

}  // namespace

Sistema& SistemaReale() {
  static SistemaPosix* sistema = new SistemaPosix;  // lives until the process ends
  return *sistema;
}

}  // namespace captorio
