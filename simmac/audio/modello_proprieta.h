// The audio object model over a StatoAudioMac: which objects exist, which
// properties they have, their values as bytes, and the writes they accept.
// Both simulated Macs answer property calls through these functions, so the
// in-memory Mac and the shared one show a program the same Mac.
//
// Objects: the system object (1), devices, process objects, taps. Every
// function is a plain function of the state; none keeps anything.
#ifndef SIMMAC_AUDIO_MODELLO_PROPRIETA_H_
#define SIMMAC_AUDIO_MODELLO_PROPRIETA_H_

#include <cstdint>
#include <vector>

#include "piattaforma/audio.h"
#include "simmac/stato_audio.h"

namespace simmac::modello {

// Wildcards of listener addresses.
constexpr std::uint32_t kSelectorWildcard = piattaforma::FourCC("****");
constexpr std::uint32_t kScopeWildcard = piattaforma::FourCC("****");
constexpr std::uint32_t kElementWildcard = 0xFFFFFFFFu;

// True when a listener registered for `cercato` hears a change of `cambiato`.
bool IndirizzoCorrisponde(const piattaforma::PropertyAddress& cercato,
                          const piattaforma::PropertyAddress& cambiato);

bool OggettoEsiste(const StatoAudioMac& s, piattaforma::AudioObjectID oggetto);

bool HaProprieta(const StatoAudioMac& s, piattaforma::AudioObjectID oggetto,
                 const piattaforma::PropertyAddress& a);
[[nodiscard]] piattaforma::OSStatus DimensioneDati(const StatoAudioMac& s,
                                                   piattaforma::AudioObjectID oggetto,
                                                   const piattaforma::PropertyAddress& a,
                                                   std::uint32_t* outSize);
// Lists are cut to whole 4-byte ids that fit; fixed-size values that do not
// fit give kErrBadPropertySize. Strings are written as a new StringRef the
// caller owns.
[[nodiscard]] piattaforma::OSStatus LeggiProprieta(const StatoAudioMac& s,
                                                   piattaforma::AudioObjectID oggetto,
                                                   const piattaforma::PropertyAddress& a,
                                                   std::uint32_t* dimensione, void* dati);
[[nodiscard]] piattaforma::OSStatus ProprietaImpostabile(const StatoAudioMac& s,
                                                         piattaforma::AudioObjectID oggetto,
                                                         const piattaforma::PropertyAddress& a,
                                                         bool* outSettable);
// Applies a write; `cambiato` receives the (object, address) pairs whose value
// changed, for the listeners.
struct Cambio {
  piattaforma::AudioObjectID oggetto;
  piattaforma::PropertyAddress indirizzo;
};
[[nodiscard]] piattaforma::OSStatus ScriviProprieta(StatoAudioMac& s,
                                                    piattaforma::AudioObjectID oggetto,
                                                    const piattaforma::PropertyAddress& a,
                                                    std::uint32_t dimensione, const void* dati,
                                                    std::vector<Cambio>* cambiato);

// Ids of stream objects: one per direction that has channels. An aggregate
// that lists its sub-devices' input streams lists them under the
// sub-devices' ids.
piattaforma::AudioObjectID IdFlusso(piattaforma::AudioObjectID dispositivo, bool ingresso);

// Stream usage (sel::kIOProcStreamUsage) belongs to an IO proc, which the
// state does not hold: each Mac keeps the usage of its procs (one flag per
// stream of the scope, in the device's stream order; missing flags are on)
// and reads and writes it through these.
std::uint32_t NumeroFlussi(const StatoAudioMac& s, piattaforma::AudioObjectID dispositivo,
                           std::uint32_t ambito);
// The IO proc a stream usage names (0 when the data is too short).
piattaforma::AudioDeviceIOProcID ProcDellUso(std::uint32_t dimensione, const void* dati);
[[nodiscard]] piattaforma::OSStatus LeggiUsoDeiFlussi(const StatoAudioMac& s,
                                                      piattaforma::AudioObjectID dispositivo,
                                                      const piattaforma::PropertyAddress& a,
                                                      const std::vector<std::uint8_t>& uso,
                                                      std::uint32_t* dimensione, void* dati);
// Rejects a usage whose count is not the device's stream count.
[[nodiscard]] piattaforma::OSStatus ScriviUsoDeiFlussi(const StatoAudioMac& s,
                                                       piattaforma::AudioObjectID dispositivo,
                                                       const piattaforma::PropertyAddress& a,
                                                       std::uint32_t dimensione, const void* dati,
                                                       std::vector<std::uint8_t>* uso);

// The changes between two states that listeners hear about: default devices,
// the device and process lists, per device its mutes, running flag and
// nominal rate, and the taps' reported format.
std::vector<Cambio> Differenze(const StatoAudioMac& prima, const StatoAudioMac& dopo);

}  // namespace simmac::modello

#endif  // SIMMAC_AUDIO_MODELLO_PROPRIETA_H_
