// Changes to a StatoAudioMac that programs make through the audio interface
// besides property writes: faults consulted, taps and aggregate devices
// created and destroyed, and the objects of dead programs cleaned away. Plain
// functions of the state, shared by the in-memory and the shared Mac.
#ifndef SIMMAC_AUDIO_OGGETTI_AUDIO_H_
#define SIMMAC_AUDIO_OGGETTI_AUDIO_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "piattaforma/audio.h"
#include "simmac/stato_audio.h"

namespace simmac::oggetti {

// The first fault that names `operazione` (and, when the fault narrows it,
// this object and selector). A fault with a positive count is used up by
// one. Absent when the operation should go ahead.
[[nodiscard]] std::optional<piattaforma::OSStatus> ConsumaGuasto(
    StatoAudioMac& s, const std::string& operazione,
    std::optional<piattaforma::AudioObjectID> oggetto, std::optional<std::uint32_t> selector);
// The same question without using anything up.
const SimGuasto* GuastoCorrispondente(const StatoAudioMac& s, const std::string& operazione,
                              std::optional<piattaforma::AudioObjectID> oggetto,
                              std::optional<std::uint32_t> selector);

// Records a tap owned by `pidProprietario`; a description without UUID gets
// `uuidNuovo`.
piattaforma::AudioObjectID AggiungiTap(StatoAudioMac& s, piattaforma::TapDescription description,
                                       std::int32_t pidProprietario, const std::string& uuidNuovo);
[[nodiscard]] piattaforma::OSStatus TogliTap(StatoAudioMac& s, piattaforma::AudioObjectID tap);

// Creates an aggregate device from its description: it joins the device list
// (transport 'grup') with the sub-devices found by UID as its active ones,
// the master's rate and IO size, input channels from its tap (or its
// sub-devices) and output channels from its master.
[[nodiscard]] piattaforma::OSStatus AggiungiAggregato(StatoAudioMac& s,
                                                      const nlohmann::json& description,
                                                      std::int32_t pidProprietario,
                                                      piattaforma::AudioObjectID* outDevice);
[[nodiscard]] piattaforma::OSStatus TogliAggregato(StatoAudioMac& s,
                                                   piattaforma::AudioObjectID dispositivo);

// The tap an aggregate reads (its first tap found by UUID), if any.
const SimTap* TapDellAggregato(const StatoAudioMac& s, piattaforma::AudioObjectID dispositivo);
// The device an aggregate is clocked by: its master, else itself.
const SimDispositivo* OrologioDi(const StatoAudioMac& s, piattaforma::AudioObjectID dispositivo);
// The aggregate record of a device made by a program, if it is one.
const SimAggregato* AggregatoDi(const StatoAudioMac& s, piattaforma::AudioObjectID dispositivo);

// The format a tap reports: tapFormat, at the default output's rate when
// taps follow the device.
piattaforma::AudioStreamBasicDescription FormatoTapRiportato(const StatoAudioMac& s);
// A device's nominal rate as programs read it: an aggregate made by a
// program follows its clock device when the Mac runs aggregates on their
// clock; every other device has its own.
double FrequenzaNominale(const StatoAudioMac& s, const SimDispositivo& d);
// Whether a device reads as running somewhere: set from outside, or its
// input opened by a process's IO.
bool InUsoAltrove(const SimDispositivo& d);

// Records which devices' inputs the running IO of process `pid` holds open:
// `pid` joins the input users of those and leaves every other device's.
// True when something changed.
bool SegnaIngressiAperti(StatoAudioMac& s, std::int32_t pid,
                         const std::vector<piattaforma::AudioObjectID>& aperti);

// Removes the taps and aggregates whose owner is not alive (owner pid 0:
// made by hand, kept), and dead processes from the devices' input users.
// True when something was removed.
bool TogliOrfani(StatoAudioMac& s, const std::function<bool(std::int32_t)>& vivo);
// Hides the private aggregates of other processes, as the audio server
// shows them only to their creator.
void NascondiAggregatiPrivatiAltrui(StatoAudioMac& s, std::int32_t pidProprio);

// True when a process with that pid exists.
bool ProcessoVivo(std::int32_t pid);

}  // namespace simmac::oggetti

#endif  // SIMMAC_AUDIO_OGGETTI_AUDIO_H_
