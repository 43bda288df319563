// Changes to a MacAudioState that programs make through the audio interface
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

// The first fault that names `operation` (and, when the fault narrows it,
// this object and selector). A fault with a positive count is used up by
// one. Absent when the operation should go ahead.
[[nodiscard]] std::optional<OSStatus> ConsumeFault(MacAudioState& s, const std::string& operation,
                                                   std::optional<AudioObjectID> object,
                                                   std::optional<std::uint32_t> selector);
// The same question without using anything up.
const SimFault* MatchingFault(const MacAudioState& s, const std::string& operation,
                              std::optional<AudioObjectID> object,
                              std::optional<std::uint32_t> selector);

// Records a tap owned by `ownerPid`; a description without UUID gets
// `freshUuid`.
AudioObjectID AddTap(MacAudioState& s, TapDescription description, std::int32_t ownerPid,
                     const std::string& freshUuid);
[[nodiscard]] OSStatus RemoveTap(MacAudioState& s, AudioObjectID tap);

// Creates an aggregate device from its description: it joins the device list
// (transport 'grup') with the sub-devices found by UID as its active ones,
// the master's rate and IO size, input channels from its tap (or its
// sub-devices) and output channels from its master.
[[nodiscard]] OSStatus AddAggregate(MacAudioState& s, const nlohmann::json& description,
                                    std::int32_t ownerPid, AudioObjectID* outDevice);
[[nodiscard]] OSStatus RemoveAggregate(MacAudioState& s, AudioObjectID device);

// The tap an aggregate reads (its first tap found by UUID), if any.
const SimTap* TapOfAggregate(const MacAudioState& s, AudioObjectID device);
// The device an aggregate is clocked by: its master, else itself.
const SimDevice* ClockOf(const MacAudioState& s, AudioObjectID device);
// The aggregate record of a device made by a program, if it is one.
const SimAggregate* AggregateOf(const MacAudioState& s, AudioObjectID device);

// The format a tap reports: tapFormat, at the default output's rate when
// taps follow the device.
AudioStreamBasicDescription ReportedTapFormat(const MacAudioState& s);
// A device's nominal rate as programs read it: an aggregate made by a
// program follows its clock device when the Mac runs aggregates on their
// clock; every other device has its own.
double NominalRate(const MacAudioState& s, const SimDevice& d);
// Whether a device reads as running somewhere: set from outside, or its
// input opened by a process's IO.
bool RunningSomewhere(const SimDevice& d);

// Records which devices' inputs the running IO of process `pid` holds open:
// `pid` joins the input users of those and leaves every other device's.
// True when something changed.
bool MarkInputsOpened(MacAudioState& s, std::int32_t pid, const std::vector<AudioObjectID>& opened);

// Removes the taps and aggregates whose owner is not alive (owner pid 0:
// made by hand, kept), and dead processes from the devices' input users.
// True when something was removed.
bool RemoveOrphans(MacAudioState& s, const std::function<bool(std::int32_t)>& alive);
// Hides the private aggregates of other processes, as the audio server
// shows them only to their creator.
void HideOthersPrivateAggregates(MacAudioState& s, std::int32_t self);

// True when a process with that pid exists.
bool ProcessAlive(std::int32_t pid);

}  // namespace simmac::oggetti

#endif  // SIMMAC_AUDIO_OGGETTI_AUDIO_H_
