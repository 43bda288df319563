// Muto: the engine of zittofono, one per process. It mutes every physical
// microphone that has a system mute, and promises two things:
//  - nothing is muted before the journal that lets a later run undo it is on
//    disk (Diari::scrivi succeeds before the first mute command);
//  - the Mac is never left half muted: either every mutable microphone reads
//    back muted, or everything this engine muted is unmuted again.
// A command counts by what the device reads back afterwards (ribelle),
// never by what imposta answered.
// The periodic round (giro) reconciles the wanted state with the hardware
// and ends the protection, with a reason, when it can no longer be kept.
//
// Operations that can refuse return an optional reason text: absent = done,
// a text = the reason, shown to the user as it is.
//
// The engine holds references to its Hal, Diari and Orologio; they must
// outlive it. REQUIRES: every call on one serial queue (no locks inside).
// Read-backs wait through Orologio::DormiNs, on the caller's thread.
#ifndef ZITTOFONO_MOTORE_MUTO_H_
#define ZITTOFONO_MOTORE_MUTO_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diario/diari.h"
#include "diario/orologio.h"
#include "hal/dispositivo.h"
#include "hal/hal.h"

namespace zittofono {

// The read-back budget: at most `volte` reads of a device's mute state,
// `pausa` microseconds apart.
struct Rilettura {
  int volte = 6;
  std::uint32_t pausa = 50000;
};

// One device to read back: what the read-back check (ribelle) needs of it.
struct DaRileggere {
  std::string uid;
  std::vector<std::uint32_t> elementi;
  std::string nome;
};

// Fixed user texts.
inline constexpr const char* kNessunMutabile =
    "nessun microfono di questo Mac ha il muto di sistema";
inline constexpr const char* kSenzaDiarioNonMuto =
    "non riesco a scrivere il diario della protezione: senza, non muto";
inline constexpr const char* kErroreDiario =
    "non riesco ad aggiornare il diario della protezione (cartella non scrivibile o "
    "disco pieno): riprovo a ogni giro";
inline constexpr const char* kDiarioMicrofonoRiacceso =
    "non riesco a scrivere il diario della protezione: microfono riacceso";

class Muto {
 public:
  // `rilettura` is the read-back budget; the self-test uses 2 reads, no pause.
  Muto(Hal& hal, Diari& diari,
       piattaforma::Orologio& orologio = piattaforma::OrologioDiSistema(),
       Rilettura rilettura = {});
  Muto(const Muto&) = delete;
  Muto& operator=(const Muto&) = delete;

  // --- Commands -----------------------------------------------------------

  // Mutes every mutable device. Absent: the mute is in force (also when it
  // already was; then nothing is read or commanded). A text: refused (a
  // blocking device, no mutable device, no journal) or undone (a device did
  // not read back muted); then nothing stays muted by this engine.
  [[nodiscard]] std::optional<std::string> muta();
  // Ends the mute wish and unmutes this engine's devices (3 attempts each);
  // what does not come back lands in bloccati, unplugged ones stay pending.
  void riattiva();
  // riattiva, then also unmutes the devices muted by someone else.
  void riattivaDevur();
  // While no mute is wanted: unmutes the devices muted by someone else
  // (no read-back). While one is wanted: does nothing at all.
  void riattivaEsterni();
  // The reconciling round. Absent when it did not end the protection; else
  // the message saying why it ended it.
  std::optional<std::string> giro();
  // Takes the journals of dead instances (also live ones with
  // `includiVivi`) into nostri, writes the own journal, then deletes them.
  // Returns the number of entries taken. Unmutes nothing itself.
  int adottaDiari(bool includiVivi);

  // --- Queries --------------------------------------------------------------

  // Mutable devices of the last reading that read muted and are not ours.
  std::vector<Dispositivo> esterni() const;
  // Whether bloccati emptied less than `entro` seconds ago.
  bool appenaSbloccato(double entro = 1.5) const;

  // The status object: exactly the ten members "muto", "disponibile",
  // "motivo", "dispositivi", "esterni", "pendenti", "bloccati",
  // "accesi_in_uso", "bloccati_in_uso", "errori". Lists are sorted by
  // Unicode code point; equal state gives an equal object. No hardware call.
  nlohmann::json stato() const;
  // The sentence for a failed unmute (names in bloccati, what to do by hand).
  std::string PercheBloccati() const;
  // Names of our entries whose device is absent from the last reading.
  std::vector<std::string> pendenti() const;
  // "«a», «b» è scollegato ancora muto: lo riattivo appena lo ricolleghi".
  std::string frasePendenti() const;
  // Real, not muted devices that another app listens to.
  std::vector<std::string> accesiInUso() const;
  // Names in bloccati whose device another app listens to.
  std::vector<std::string> bloccatiInUso() const;

  // --- Device classes and the refusal sentence ------------------------------

  // Real devices with mute elements, in list order.
  static std::vector<Dispositivo> mutabili(const std::vector<Dispositivo>& lista);
  // Real devices without mute elements that are default or in use.
  static std::vector<Dispositivo> bloccanti(const std::vector<Dispositivo>& lista);
  // The two classes, one device at a time.
  static bool EMutabile(const Dispositivo& d) { return d.vero && d.elementi.has_value(); }
  static bool EBloccante(const Dispositivo& d) {
    return d.vero && !d.elementi.has_value() && (d.predefinito || d.inAscolto);
  }
  // Why a mute is refused; `bloccanti` must not be empty.
  static std::string PercheBloccato(const std::vector<Dispositivo>& bloccanti);

  // --- State the frame and the self-test read ------------------------------

  bool voluto() const { return voluto_; }
  const std::map<std::string, VoceDiario>& nostri() const { return nostri_; }
  const std::optional<std::string>& erroreDiario() const { return erroreDiario_; }
  const std::map<std::string, std::string>& bloccati() const { return bloccati_; }

 private:
  // Tests reach the procedures and the rest of the state through this door
  // (prove/muto_per_prove.h); it is not linked into the program.
  friend class MutoPerProve;

  // --- Procedures shared by the operations ---------------------------------

  // Writes nostri to the journal; sets or clears erroreDiario and
  // diarioDaRiscrivere. True when written.
  [[nodiscard]] bool salvaNostri();
  // The nome of the first entry that does not read back `voluto` within the
  // read-back budget; absent when all do (or the list is empty).
  [[nodiscard]] std::optional<std::string> ribelle(const std::vector<DaRileggere>& voci, bool voluto);
  // Reads the devices and makes them the round's baseline.
  void istantanea();
  // Unmutes this engine's present devices with `tentativi` attempts (1, 2,
  // else 3); keeps absent ones pending; records those that stay muted in
  // bloccati. Does not look at voluto.
  void sistemaNostri(int tentativi);
  void FinisciProtezione();  // voluto = false, sistemaNostri(3), istantanea
  // presentiPrima and mutiPrima from `lista`; rebuilt only when it differs
  // from the last baseline, so the steady round allocates nothing.
  void FissaRiferimento(const std::vector<Dispositivo>& lista);

  // --- The round's steps (giro) ----------------------------------------------

  // While no mute is wanted: forgets blocked devices that left, gives the
  // present engine devices one more unmute attempt, takes a snapshot.
  void RiprovaNostri();
  // Why the protection must end now, judged on ultimaLettura against the
  // baseline (a blocking device, an outside unmute); absent when it holds.
  std::optional<std::string> MotivoPerFinire() const;
  // Journals and mutes the mutable devices that do not read muted; the
  // round's result.
  std::optional<std::string> MutaNuovi();

  Hal& hal_;
  Diari& diari_;
  piattaforma::Orologio& orologio_;
  bool voluto_ = false;
  std::map<std::string, VoceDiario> nostri_;
  std::set<std::string> presentiPrima_;
  std::map<std::string, bool> mutiPrima_;
  std::vector<std::pair<std::string, bool>> riferimento_;  // (uid, muted) in list order
  std::vector<Dispositivo> ultimaLettura_;
  std::optional<std::string> erroreDiario_;
  bool diarioDaRiscrivere_ = false;
  std::map<std::string, std::string> bloccati_;
  std::optional<std::uint64_t> sbloccatoAlle_;
  Rilettura rilettura_;
};

}  // namespace zittofono

#endif  // ZITTOFONO_MOTORE_MUTO_H_
