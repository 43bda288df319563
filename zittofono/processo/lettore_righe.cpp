#include "processo/lettore_righe.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zittofono {

void SpezzaRighe::Aggiungi(std::string_view dati, std::vector<RigaLetta>& righe) {
  while (!dati.empty()) {
    const std::size_t a = dati.find('\n');
    const std::string_view pezzo = dati.substr(0, a);
    iniziata_ = iniziata_ || !pezzo.empty();
    // One byte beyond the limit is kept so that a "\r" right before the
    // terminator can still be dropped; it goes when the line closes.
    const std::size_t tetto = massimo_ + 1;
    const std::size_t spazio = corrente_.size() < tetto ? tetto - corrente_.size() : 0;
    if (pezzo.size() > spazio) {
      corrente_.append(pezzo.substr(0, spazio));
      troncata_ = true;
    } else {
      corrente_.append(pezzo);
    }
    if (a == std::string_view::npos) return;
    Chiudi(righe);
    dati.remove_prefix(a + 1);
  }
}

void SpezzaRighe::Chiudi(std::vector<RigaLetta>& righe) {
  if (!corrente_.empty() && corrente_.back() == '\r') corrente_.pop_back();
  if (corrente_.size() > massimo_) {
    corrente_.resize(massimo_);
    troncata_ = true;
  }
  righe.push_back(RigaLetta{std::move(corrente_), troncata_});
  corrente_.clear();
  troncata_ = false;
  iniziata_ = false;
}

std::optional<RigaLetta> SpezzaRighe::Fine() {
  if (!iniziata_) return std::nullopt;
  std::vector<RigaLetta> righe;
  Chiudi(righe);
  return std::move(righe.front());
}

LettoreRighe::LettoreRighe(int fd, Consegna consegna, std::size_t massimo)
    : fd_(fd), consegna_(std::move(consegna)), massimo_(massimo) {}

LettoreRighe::~LettoreRighe() {
  if (thread_.joinable()) thread_.join();
}

bool LettoreRighe::Avvia() {
  try {
    thread_ = std::thread([this] { leggi(); });
  } catch (...) {
    // std::thread reports a start it could not make (no memory, no thread
    // left) only by throwing; the caller decides what a guard without
    // commands does.
    return false;
  }
  return true;
}

void LettoreRighe::leggi() {
  SpezzaRighe spezza(massimo_);
  std::vector<RigaLetta> righe;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the input as surely as its end does: nothing more
    // will come through this descriptor.
    if (n <= 0) break;
    spezza.Aggiungi(std::string_view(buffer, static_cast<std::size_t>(n)), righe);
    for (RigaLetta& r : righe) consegna_(std::move(r));
    righe.clear();
  }
  if (std::optional<RigaLetta> ultima = spezza.Fine()) consegna_(std::move(ultima));
  consegna_(std::nullopt);
}

}  // namespace zittofono
