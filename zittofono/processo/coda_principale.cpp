/*
 * Runs every handler of the process on one libuv loop. Jobs posted from any thread go into a
 * mutex-guarded deque, and an async handle wakes the loop to drain it. Timers, signals and
 * process-end watches are each a Sorgente owned by sorgenti_, and each handle's data points back
 * to its Sorgente. Esegui runs the loop until Ferma. The destructor closes every handle and runs
 * the loop once more, so the closes finish before any memory is freed.
 */
#include "processo/coda_principale.h"

#include <unistd.h>
#include <uv.h>

#include <cerrno>
#include <utility>

#include "piattaforma/processi.h"

namespace zittofono {

struct CodaPrincipale::Sorgente {
  // One allocation holds whichever handle type the source uses; every libuv handle type begins
  // with the uv_handle_t fields, so h.handle reaches the shared part of any of them.
  union {
    uv_handle_t handle;
    uv_timer_t timer;
    uv_signal_t segnale;
    uv_poll_t poll;
  } h;
  Lavoro lavoro;
  int fd = -1;  // the process descriptor of a watch, owned
  bool fatto = false;

  ~Sorgente() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Each registration sets the handle's data to its owning Sorgente, so this cast holds for every
// handle made here.
CodaPrincipale::Lavoro& LavoroDi(void* handle) {
  return static_cast<CodaPrincipale::Sorgente*>(static_cast<uv_handle_t*>(handle)->data)->lavoro;
}

}  // namespace

CodaPrincipale::CodaPrincipale(piattaforma::Processi& processi)
    : processi_(processi),
      loop_(std::make_unique<uv_loop_t>()), sveglia_(std::make_unique<uv_async_t>()) {
  uv_loop_init(loop_.get());
  uv_async_init(loop_.get(), sveglia_.get(), &CodaPrincipale::SuAsincrono);
  // The static callback finds this instance through data.
  sveglia_->data = this;
}

CodaPrincipale::~CodaPrincipale() {
  // Handles already closing are skipped because libuv does not allow uv_close twice on one handle.
  for (auto& s : sorgenti_) {
    if (!uv_is_closing(&s->h.handle)) uv_close(&s->h.handle, nullptr);
  }
  uv_close(reinterpret_cast<uv_handle_t*>(sveglia_.get()), nullptr);
  // Closing completes on the loop; only then may the memory go.
  uv_run(loop_.get(), UV_RUN_DEFAULT);
  uv_loop_close(loop_.get());
}

void CodaPrincipale::Asincrono(Lavoro lavoro) {
  {
    std::lock_guard<std::mutex> blocco(mutex_);
    // The job is queued under the lock before the wake-up is sent, so the drain it triggers finds
    // it.
    inAttesa_.push_back(std::move(lavoro));
  }
  // uv_async_send is the one libuv call here that may come from another thread; several sends
  // before the callback runs still produce a single callback.
  uv_async_send(sveglia_.get());
}

void CodaPrincipale::SuAsincrono(uv_async_t* handle) {
  static_cast<CodaPrincipale*>(handle->data)->Svuota();
}

void CodaPrincipale::Svuota() {
  // Wake-ups coalesce: one callback may stand for many submissions. Each job
  // runs outside the lock so that it may submit more.
  while (!fermata_) {
    Lavoro lavoro;
    {
      std::lock_guard<std::mutex> blocco(mutex_);
      if (inAttesa_.empty()) return;
      lavoro = std::move(inAttesa_.front());
      inAttesa_.pop_front();
    }
    lavoro();
  }
}

bool CodaPrincipale::Ogni(std::uint64_t primoMs, std::uint64_t periodoMs, Lavoro lavoro) {
  auto s = std::make_unique<Sorgente>();
  s->lavoro = std::move(lavoro);
  // On an init failure the new Sorgente is freed here without ever having joined the loop.
  if (uv_timer_init(loop_.get(), &s->h.timer) != 0) return false;
  s->h.handle.data = s.get();
  Sorgente* grezzo = s.get();
  // Ownership moves into sorgenti_ before the start, so the handle's memory stays in place while
  // the loop uses it; a failed start leaves it there until destruction.
  sorgenti_.push_back(std::move(s));
  return uv_timer_start(&grezzo->h.timer, [](uv_timer_t* t) { LavoroDi(t)(); }, primoMs,
                        periodoMs) == 0;
}

bool CodaPrincipale::Segnale(int numero, Lavoro lavoro) {
  auto s = std::make_unique<Sorgente>();
  s->lavoro = std::move(lavoro);
  if (uv_signal_init(loop_.get(), &s->h.segnale) != 0) return false;
  s->h.handle.data = s.get();
  Sorgente* grezzo = s.get();
  sorgenti_.push_back(std::move(s));
  return uv_signal_start(&grezzo->h.segnale, [](uv_signal_t* h, int) { LavoroDi(h)(); },
                         numero) == 0;
}

CodaPrincipale::Sorveglianza CodaPrincipale::AllaFineDi(pid_t pid, Lavoro lavoro) {
  const int fd = processi_.ApriAttesaFineProcesso(static_cast<std::int32_t>(pid));
  // This relies on the failed open leaving errno set: ESRCH means the process no longer exists,
  // and any other error, such as ENOSYS or EMFILE, means no watch.
  if (fd < 0) return errno == ESRCH ? Sorveglianza::kGiaFinito : Sorveglianza::kNonDisponibile;
  auto s = std::make_unique<Sorgente>();
  // Storing the descriptor first means a failed poll init still closes it, through the Sorgente's
  // destructor.
  s->fd = fd;
  s->lavoro = std::move(lavoro);
  if (uv_poll_init(loop_.get(), &s->h.poll, fd) != 0) return Sorveglianza::kNonDisponibile;
  s->h.handle.data = s.get();
  Sorgente* grezzo = s.get();
  sorgenti_.push_back(std::move(s));
  // The watch descriptor becomes readable once, when the process ends.
  const int esito = uv_poll_start(&grezzo->h.poll, UV_READABLE, [](uv_poll_t* h, int, int) {
    auto* sorgente = static_cast<Sorgente*>(h->data);
    // Polling stops at the first readiness, and fatto blocks a second run, so the job runs at most
    // once.
    uv_poll_stop(h);
    if (sorgente->fatto) return;
    sorgente->fatto = true;
    sorgente->lavoro();
  });
  return esito == 0 ? Sorveglianza::kAttiva : Sorveglianza::kNonDisponibile;
}

void CodaPrincipale::Esegui() {
  // This clears a Ferma from an earlier run so that the drain loop works again.
  fermata_ = false;
  {
    // Work left over from an earlier ferma still runs, in order.
    std::lock_guard<std::mutex> blocco(mutex_);
    // The earlier wake-up was already spent, so without a new send the leftover jobs would wait
    // for the next submission.
    if (!inAttesa_.empty()) uv_async_send(sveglia_.get());
  }
  uv_run(loop_.get(), UV_RUN_DEFAULT);
}

void CodaPrincipale::Ferma() {
  fermata_ = true;
  // uv_stop makes uv_run return after the current iteration, and fermata_ stops the drain between
  // jobs at once.
  uv_stop(loop_.get());
}

}  // namespace zittofono
