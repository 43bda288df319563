// CodaPrincipale: the one serial queue of the process, over a libuv loop.
// Work submitted from any thread, timer ticks, signals and the death of a
// watched process all run as handlers on the thread that calls Esegui, one
// at a time and never concurrently, so the engine, the printing and all
// process-wide state need no locks.
//
// Thread safety: Asincrono may be called from any thread; everything else
// only from the thread that runs (or will run) the loop.
#ifndef ZITTOFONO_PROCESSO_CODA_PRINCIPALE_H_
#define ZITTOFONO_PROCESSO_CODA_PRINCIPALE_H_

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "piattaforma/processi.h"

struct uv_loop_s;
struct uv_async_s;
struct uv_handle_s;

namespace zittofono {

class CodaPrincipale {
 public:
  using Lavoro = std::function<void()>;

  // The outcome of a watch on a process.
  enum class Sorveglianza {
    kAttiva,          // the handler runs when the process ends
    kGiaFinito,       // the process does not exist (any more)
    kNonDisponibile,  // the system cannot watch it; nothing will run
  };

  // `processi` opens the watches of AllaFineDi.
  explicit CodaPrincipale(piattaforma::Processi& processi = piattaforma::ProcessiDiSistema());
  // Closes every source and releases the loop. Handlers never run after.
  ~CodaPrincipale();
  CodaPrincipale(const CodaPrincipale&) = delete;
  CodaPrincipale& operator=(const CodaPrincipale&) = delete;

  // Runs `lavoro` on the queue, after everything submitted before it.
  void Asincrono(Lavoro lavoro);

  // Runs `lavoro` first after `primoMs`, then every `periodoMs`.
  [[nodiscard]] bool Ogni(std::uint64_t primoMs, std::uint64_t periodoMs, Lavoro lavoro);
  // Runs `lavoro` whenever signal `numero` arrives (instead of its default
  // action).
  [[nodiscard]] bool Segnale(int numero, Lavoro lavoro);
  // Runs `lavoro` once when process `pid` ends.
  [[nodiscard]] Sorveglianza AllaFineDi(pid_t pid, Lavoro lavoro);

  // Runs handlers until Ferma is called from a handler.
  void Esegui();
  void Ferma();

 // One event source and its handler; opaque outside the implementation.
  struct Sorgente;

 private:
  static void SuAsincrono(uv_async_s* handle);
  void Svuota();

  piattaforma::Processi& processi_;
  std::unique_ptr<uv_loop_s> loop_;
  std::unique_ptr<uv_async_s> sveglia_;
  std::vector<std::unique_ptr<Sorgente>> sorgenti_;

  std::mutex mutex_;
  std::deque<Lavoro> inAttesa_;  // guarded by mutex_
  bool fermata_ = false;         // queue thread only
};

}  // namespace zittofono

#endif  // ZITTOFONO_PROCESSO_CODA_PRINCIPALE_H_
