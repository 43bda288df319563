// The running applications by bundle identifier, read from the kernel's
// process table (libproc) and each application's Info.plist (CFBundle).
//
// Not from AppKit: NSWorkspace's running applications, and the properties of
// NSRunningApplication, change only while the main run loop runs, and the
// helpers never run one (vedettino polls on a plain thread), so an AppKit
// list would go on showing Zoom after it quit and never show it once it
// started. The process table is current at every call.
//
// Only this user's processes are listed: another user's Zoom (fast user
// switching) is not one our accessibility calls could read.
#include "applicazioni_mac.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFBundle.h>
#include <libproc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "pacchetto_app.h"
#include "piattaforma/processi.h"
#include "possesso_cf.h"

static_assert(sizeof(pid_t) == sizeof(std::int32_t) && std::is_signed_v<pid_t>,
              "a pid fits the platform's 32-bit process id");

namespace mac {

namespace {

// What a bundle's Info.plist says about it, as far as the lookup needs it.
struct SchedaPacchetto {
  std::string identificatore;  // CFBundleIdentifier; empty when missing
  std::string eseguibile;      // CFBundleExecutable; empty when missing
};

// Bundles already read, by folder. A bundle's identifier and main program do
// not change while it stays where it is, and reading Info.plist from disk at
// every 100 ms cycle for every running application would cost far more than
// the lookup itself. Bounded: a pathological number of distinct folders
// starts the cache afresh.
constexpr std::size_t kMassimoPacchetti = 512;
std::mutex gMutexPacchetti;
std::map<std::string, SchedaPacchetto, std::less<>> gPacchetti;

// The text of a string from Core Foundation; empty when it is not a string
// or does not fit (no identifier or file name comes near the limit).
std::string Testo(CFTypeRef valore) {
  if (valore == nullptr || CFGetTypeID(valore) != CFStringGetTypeID()) return {};
  char testo[1024];
  if (!CFStringGetCString(static_cast<CFStringRef>(valore), testo, sizeof testo,
                          kCFStringEncodingUTF8))
    return {};
  return testo;
}

SchedaPacchetto LeggiPacchetto(std::string_view cartella) {
  PossessoCF<CFURLRef> indirizzo(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(cartella.data()),
      static_cast<CFIndex>(cartella.size()), true));
  if (!indirizzo) return {};
  PossessoCF<CFBundleRef> pacchetto(CFBundleCreate(kCFAllocatorDefault, indirizzo.get()));
  if (!pacchetto) return {};
  // Both values belong to the bundle (Get rule): copied before it goes.
  return {Testo(CFBundleGetIdentifier(pacchetto.get())),
          Testo(CFBundleGetValueForInfoDictionaryKey(pacchetto.get(), kCFBundleExecutableKey))};
}

// The bundle identifier of the application whose main program the process
// runs; absent for any other process.
std::optional<std::string> IdentificatoreDi(pid_t pid) {
  // Read afresh every time: launchd starts an application as a small
  // launcher that then replaces itself with the application's program under
  // the same pid.
  const std::optional<std::string> percorso =
      piattaforma::ProcessiDiSistema().PercorsoEseguibile(pid);
  if (!percorso) return std::nullopt;  // gone meanwhile, or not ours to read
  const std::optional<EseguibileApp> app = EseguibileDiApp(*percorso);
  if (!app) return std::nullopt;

  std::lock_guard<std::mutex> lock(gMutexPacchetti);
  auto it = gPacchetti.find(app->pacchetto);
  if (it == gPacchetti.end()) {
    if (gPacchetti.size() >= kMassimoPacchetti) gPacchetti.clear();
    it = gPacchetti.emplace(std::string(app->pacchetto), LeggiPacchetto(app->pacchetto)).first;
  }
  // Other programs in the same folder (helpers beside the main one) are not
  // the application.
  if (it->second.identificatore.empty() || it->second.eseguibile != app->nome) return std::nullopt;
  return it->second.identificatore;
}

// This user's process ids; false when the table could not be read.
bool PidUtente(std::vector<pid_t>* pids) {
  const uid_t utente = geteuid();
  int byte = proc_listpids(PROC_UID_ONLY, utente, nullptr, 0);
  // The table grows between the measuring call and the reading one: a full
  // buffer may have been cut short, and is read again with more room.
  for (int tentativo = 0; tentativo < 4 && byte > 0; ++tentativo) {
    pids->assign(static_cast<std::size_t>(byte) / sizeof(pid_t) + 64, 0);
    const int capienza = static_cast<int>(pids->size() * sizeof(pid_t));
    byte = proc_listpids(PROC_UID_ONLY, utente, pids->data(), capienza);
    if (byte <= 0) break;
    if (byte < capienza) {
      pids->resize(static_cast<std::size_t>(byte) / sizeof(pid_t));
      return true;
    }
    byte *= 2;
  }
  pids->clear();
  return false;
}

}  // namespace

bool PidApplicazioniConBundle(const std::string& bundleId,
                              std::vector<std::int32_t>* pids) noexcept {
  pids->clear();
  try {
    std::vector<pid_t> tutti;
    if (!PidUtente(&tutti)) return false;
    // A fixed order, so that every call picks the same one of several
    // instances.
    std::sort(tutti.begin(), tutti.end());
    for (const pid_t pid : tutti) {
      if (pid <= 0) continue;
      const std::optional<std::string> id = IdentificatoreDi(pid);
      if (id && *id == bundleId) pids->push_back(static_cast<std::int32_t>(pid));
    }
    return true;
  } catch (...) {
    // Out of memory, or a lock the system refused: nothing found.
    pids->clear();
    return false;
  }
}

}  // namespace mac
