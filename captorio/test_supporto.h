// Shared test helpers for captorio: a diagnostics recorder and a fake
// process platform whose sleeps advance a virtual clock instead of waiting.
#ifndef CAPTORIO_TEST_SUPPORTO_H_
#define CAPTORIO_TEST_SUPPORTO_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostica.h"
#include "sistema.h"

namespace captorio::prova {

// Records every diagnostic line while alive (installed on construction).
class DiagnosticaRegistrata final : public Diagnostica {
 public:
  DiagnosticaRegistrata() { precedente_ = ImpostaDiagnostica(this); }
  ~DiagnosticaRegistrata() override { ImpostaDiagnostica(precedente_); }
  void ScriviRiga(std::string_view riga) override {
    std::lock_guard<std::mutex> lock(mutex_);
    righe_.emplace_back(riga);
  }
  std::vector<std::string> Righe() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return righe_;
  }
  std::string Tutto() const {
    std::string tutto;
    for (const auto& r : Righe()) tutto += r;
    return tutto;
  }
  bool Contiene(const std::string& testo) const { return Tutto().find(testo) != std::string::npos; }
  int Conta(const std::string& testo) const {
    int n = 0;
    for (const auto& r : Righe()) n += r.find(testo) != std::string::npos;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> righe_;
  Diagnostica* precedente_ = nullptr;
};

// A thread that runs for real.
class FiloVero final : public Filo {
 public:
  explicit FiloVero(std::function<void()> corpo) : filo_(std::move(corpo)) {}
  ~FiloVero() override {
    if (filo_.joinable()) filo_.join();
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

// A thread that never runs: its owner gave up on it.
class FiloFermo final : public Filo {
 public:
  void Join() override {}
  void Detach() override {}
};

// Sleeps of the creating thread advance a virtual clock and call `suDormi`;
// sleeps of other threads only yield. Threads run for real unless
// `filoFallisce` (none starts) or `filoFermo` (it never runs) is set.
class SistemaFinto final : public Sistema {
 public:
  std::atomic<long> padre{4242};
  std::atomic<bool> filoFallisce{false};
  std::atomic<bool> filoFermo{false};
  std::atomic<int> erroreNonBloccante{0};
  std::function<void(std::chrono::milliseconds)> suDormi;

  std::chrono::milliseconds Adesso() const { return std::chrono::milliseconds(adessoMs_.load()); }
  std::vector<int> FdNonBloccanti() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nonBloccanti_;
  }

  void Dormi(std::chrono::milliseconds durata) override {
    if (std::this_thread::get_id() != creatore_) {
      std::this_thread::yield();
      return;
    }
    adessoMs_ += durata.count();
    if (suDormi) suDormi(durata);
  }
  long IdPadre() override { return padre.load(); }
  std::unique_ptr<Filo> AvviaFilo(std::function<void()> corpo) override {
    if (filoFallisce) return nullptr;
    if (filoFermo) return std::make_unique<FiloFermo>();
    ++filiAttivi_;
    return std::make_unique<FiloVero>([this, corpo = std::move(corpo)] {
      corpo();
      --filiAttivi_;
    });
  }
  // Waits (yielding) until every thread started here has returned.
  void AttendiFili() {
    while (filiAttivi_.load() > 0) std::this_thread::yield();
  }
  int ImpostaNonBloccante(int fd) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      nonBloccanti_.push_back(fd);
    }
    if (erroreNonBloccante.load() != 0) return erroreNonBloccante.load();
    return SistemaReale().ImpostaNonBloccante(fd);
  }

 private:
  std::thread::id creatore_ = std::this_thread::get_id();
  std::atomic<long long> adessoMs_{0};
  std::atomic<int> filiAttivi_{0};
  mutable std::mutex mutex_;
  std::vector<int> nonBloccanti_;
};

}  // namespace captorio::prova

#endif  // CAPTORIO_TEST_SUPPORTO_H_
