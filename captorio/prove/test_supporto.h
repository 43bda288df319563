// Shared test helpers for captorio: a diagnostics recorder, a fake process
// platform and a clock whose sleeps advance virtual time instead of waiting.
#ifndef CAPTORIO_PROVE_TEST_SUPPORTO_H_
#define CAPTORIO_PROVE_TEST_SUPPORTO_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "piattaforma/orologio.h"
#include "base/diagnostica.h"
#include "base/sistema.h"

namespace captorio::prove {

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

// Sleeps of the creating thread advance the virtual time and call `suDormi`
// (so a test steps the capture from inside its control loop); sleeps of
// other threads, the consumers', only yield.
class OrologioFinto final : public piattaforma::Orologio {
 public:
  std::function<void(std::chrono::milliseconds)> suDormi;

  // Virtual time slept by the creating thread.
  std::chrono::milliseconds Trascorso() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(adessoNs_.load()));
  }

  std::int64_t AdessoNs() override { return adessoNs_.load(); }
  void DormiNs(std::int64_t ns) override {
    if (std::this_thread::get_id() != creatore_) {
      std::this_thread::yield();
      return;
    }
    adessoNs_ += ns;
    if (suDormi) {
      suDormi(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(ns)));
    }
  }
  std::int64_t SecondiUnix() override { return 1'765'540'800; }  // 2025-12-12T12:00:00Z

 private:
  std::thread::id creatore_ = std::this_thread::get_id();
  std::atomic<std::int64_t> adessoNs_{0};
};

// Threads run for real unless `filoFallisce` (none starts) or `filoFermo`
// (it never runs) is set.
class SistemaFinto final : public Sistema {
 public:
  std::atomic<bool> filoFallisce{false};
  std::atomic<bool> filoFermo{false};
  std::atomic<int> erroreNonBloccante{0};

  std::vector<int> FdNonBloccanti() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nonBloccanti_;
  }

  // The names of the threads asked for, in order.
  std::vector<std::string> NomiFili() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nomiFili_;
  }

  std::unique_ptr<Filo> AvviaFilo(const std::string& nome, std::function<void()> corpo) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      nomiFili_.push_back(nome);
    }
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
  std::atomic<int> filiAttivi_{0};
  mutable std::mutex mutex_;
  std::vector<int> nonBloccanti_;
  std::vector<std::string> nomiFili_;
};

}  // namespace captorio::prove

#endif  // CAPTORIO_PROVE_TEST_SUPPORTO_H_
