#include "audio/oggetti_audio.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace simmac::oggetti {

namespace {

bool FaultApplies(const SimFault& f, const std::string& operation,
                  std::optional<AudioObjectID> object, std::optional<std::uint32_t> selector) {
  if (f.remaining == 0 || f.operation != operation) return false;
  if (f.object && f.object != object) return false;
  if (f.selector && f.selector != selector) return false;
  return true;
}

std::string StringMember(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool BoolMember(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const SimFault* MatchingFault(const MacAudioState& s, const std::string& operation,
                              std::optional<AudioObjectID> object,
                              std::optional<std::uint32_t> selector) {
  for (const auto& f : s.faults) {
    if (FaultApplies(f, operation, object, selector)) return &f;
  }
  return nullptr;
}

std::optional<OSStatus> ConsumeFault(MacAudioState& s, const std::string& operation,
                                     std::optional<AudioObjectID> object,
                                     std::optional<std::uint32_t> selector) {
  for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
    if (!FaultApplies(*it, operation, object, selector)) continue;
    OSStatus status = it->status;
    if (it->remaining > 0 && --it->remaining == 0) s.faults.erase(it);
    return status;
  }
  return std::nullopt;
}

AudioObjectID AddTap(MacAudioState& s, TapDescription description, std::int32_t ownerPid,
                     const std::string& freshUuid) {
  if (description.uuid.empty()) description.uuid = freshUuid;
  SimTap tap;
  tap.id = s.nextObjectId++;
  tap.description = std::move(description);
  tap.ownerPid = ownerPid;
  s.taps.push_back(std::move(tap));
  return s.taps.back().id;
}

OSStatus RemoveTap(MacAudioState& s, AudioObjectID tap) {
  auto it = std::find_if(s.taps.begin(), s.taps.end(), [&](const SimTap& t) { return t.id == tap; });
  if (it == s.taps.end()) return kErrBadObject;
  s.taps.erase(it);
  return kNoError;
}

OSStatus AddAggregate(MacAudioState& s, const nlohmann::json& description,
                      std::int32_t ownerPid, AudioObjectID* outDevice) {
  if (!outDevice || !description.is_object()) return kErrIllegalOperation;
  std::string uid = StringMember(description, "uid");
  // The audio server refuses a second device with the same UID.
  if (uid.empty() || s.FindDeviceByUid(uid)) return kErrIllegalOperation;
  SimDevice d;
  d.id = s.nextObjectId++;
  d.uid = uid;
  d.name = StringMember(description, "name");
  d.transport = transport::kAggregate;
  std::uint32_t subInputs = 0;
  if (auto subs = description.find("subdevices"); subs != description.end() && subs->is_array()) {
    for (const auto& sub : *subs) {
      if (!sub.is_object()) continue;
      if (const SimDevice* found = s.FindDeviceByUid(StringMember(sub, "uid"))) {
        d.activeSubDevices.push_back(found->id);
        subInputs += found->inputChannels;
      }
    }
  }
  bool hasTap = false;
  if (auto taps = description.find("taps"); taps != description.end() && taps->is_array()) {
    for (const auto& t : *taps) {
      std::string tapUid = t.is_object() ? StringMember(t, "uid") : std::string();
      for (const auto& tap : s.taps) hasTap = hasTap || (!tapUid.empty() && tap.description.uuid == tapUid);
    }
  }
  // A real aggregate orders its input streams by its sub-device list, taps
  // last.
  std::vector<SimSubStream> subStreams;
  if (hasTap && s.subDeviceStreams) {
    for (AudioObjectID sub : d.activeSubDevices) {
      const SimDevice* found = s.FindDevice(sub);
      if (found && found->inputChannels > 0) subStreams.push_back({sub, found->inputChannels});
    }
  }
  d.inputChannels = hasTap ? s.tapFormat.mChannelsPerFrame : subInputs;
  for (const auto& st : subStreams) d.inputChannels += st.channels;
  const SimDevice* master = s.FindDeviceByUid(StringMember(description, "master"));
  if (!master && !d.activeSubDevices.empty()) master = s.FindDevice(d.activeSubDevices.front());
  if (master) {
    d.outputChannels = master->outputChannels;
    d.nominalSampleRate = master->nominalSampleRate;
    d.bufferFrameSize = master->bufferFrameSize;
  }
  s.devices.push_back(d);
  std::optional<AudioStreamBasicDescription> format;
  if (hasTap) format = ReportedTapFormat(s);
  s.aggregates.push_back({d.id, description, ownerPid, format, std::move(subStreams)});
  *outDevice = d.id;
  return kNoError;
}

OSStatus RemoveAggregate(MacAudioState& s, AudioObjectID device) {
  auto it = std::find_if(s.aggregates.begin(), s.aggregates.end(),
                         [&](const SimAggregate& a) { return a.id == device; });
  if (it == s.aggregates.end()) return kErrBadObject;
  s.aggregates.erase(it);
  std::erase_if(s.devices, [&](const SimDevice& d) { return d.id == device; });
  if (s.defaultOutput == device) s.defaultOutput = 0;
  if (s.defaultInput == device) s.defaultInput = 0;
  return kNoError;
}

const SimTap* TapOfAggregate(const MacAudioState& s, AudioObjectID device) {
  for (const auto& a : s.aggregates) {
    if (a.id != device) continue;
    auto taps = a.description.find("taps");
    if (taps == a.description.end() || !taps->is_array()) return nullptr;
    for (const auto& t : *taps) {
      std::string uid = t.is_object() ? StringMember(t, "uid") : std::string();
      for (const auto& tap : s.taps) {
        if (!uid.empty() && tap.description.uuid == uid) return &tap;
      }
    }
  }
  return nullptr;
}

const SimDevice* ClockOf(const MacAudioState& s, AudioObjectID device) {
  auto find = [&](auto matches) -> const SimDevice* {
    for (const auto& d : s.devices) {
      if (matches(d)) return &d;
    }
    return nullptr;
  };
  for (const auto& a : s.aggregates) {
    if (a.id != device) continue;
    std::string master = StringMember(a.description, "master");
    if (const SimDevice* d = find([&](const SimDevice& d) { return !master.empty() && d.uid == master; })) {
      return d;
    }
  }
  return find([&](const SimDevice& d) { return d.id == device; });
}

const SimAggregate* AggregateOf(const MacAudioState& s, AudioObjectID device) {
  for (const auto& a : s.aggregates) {
    if (a.id == device) return &a;
  }
  return nullptr;
}

AudioStreamBasicDescription ReportedTapFormat(const MacAudioState& s) {
  AudioStreamBasicDescription f = s.tapFormat;
  if (s.tapFollowsDevice) {
    for (const auto& d : s.devices) {
      if (d.id == s.defaultOutput) f.mSampleRate = d.nominalSampleRate;
    }
  }
  return f;
}

double NominalRate(const MacAudioState& s, const SimDevice& d) {
  if (s.aggregateClock && AggregateOf(s, d.id)) {
    if (const SimDevice* clock = ClockOf(s, d.id)) return clock->nominalSampleRate;
  }
  return d.nominalSampleRate;
}

bool RunningSomewhere(const SimDevice& d) { return d.runningSomewhere || !d.inputUsers.empty(); }

bool MarkInputsOpened(MacAudioState& s, std::int32_t pid, const std::vector<AudioObjectID>& opened) {
  bool changed = false;
  for (auto& d : s.devices) {
    const bool open = std::find(opened.begin(), opened.end(), d.id) != opened.end();
    const bool listed = std::find(d.inputUsers.begin(), d.inputUsers.end(), pid) != d.inputUsers.end();
    if (open && !listed) d.inputUsers.push_back(pid);
    if (!open && listed) std::erase(d.inputUsers, pid);
    changed |= open != listed;
  }
  return changed;
}

bool RemoveOrphans(MacAudioState& s, const std::function<bool(std::int32_t)>& alive) {
  bool removed = false;
  for (auto& d : s.devices) {
    removed |= std::erase_if(d.inputUsers, [&](std::int32_t pid) { return pid > 0 && !alive(pid); }) > 0;
  }
  std::vector<AudioObjectID> deadAggregates;
  for (const auto& a : s.aggregates) {
    if (a.ownerPid > 0 && !alive(a.ownerPid)) deadAggregates.push_back(a.id);
  }
  for (AudioObjectID id : deadAggregates) removed |= RemoveAggregate(s, id) == kNoError;
  removed |= std::erase_if(s.taps, [&](const SimTap& t) {
               return t.ownerPid > 0 && !alive(t.ownerPid);
             }) > 0;
  return removed;
}

void HideOthersPrivateAggregates(MacAudioState& s, std::int32_t self) {
  std::vector<AudioObjectID> hidden;
  for (const auto& a : s.aggregates) {
    if (a.ownerPid != self && BoolMember(a.description, "private")) hidden.push_back(a.id);
  }
  for (AudioObjectID id : hidden) {
    std::erase_if(s.aggregates, [&](const SimAggregate& a) { return a.id == id; });
    std::erase_if(s.devices, [&](const SimDevice& d) { return d.id == id; });
  }
}

bool ProcessAlive(std::int32_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace simmac::oggetti
