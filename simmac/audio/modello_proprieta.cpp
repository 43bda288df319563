#include "audio/modello_proprieta.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "audio/oggetti_audio.h"

namespace simmac::modello {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// One property of one object as a program would see it.
struct Property {
  OSStatus exists = kNoError;  // kErrBadObject / kErrUnknownProperty when not there
  OSStatus readStatus = kNoError;  // a property that exists but cannot be read
  enum class Shape { kFixed, kList, kString } shape = Shape::kFixed;
  std::vector<std::uint8_t> bytes;  // kFixed and kList
  std::string text;                 // kString
  bool settable = false;
};

Property Missing(OSStatus status) {
  Property p;
  p.exists = status;
  return p;
}

template <typename T>
Property Fixed(const T& value, bool settable = false) {
  Property p;
  p.bytes.resize(sizeof(T));
  std::memcpy(p.bytes.data(), &value, sizeof(T));
  p.settable = settable;
  return p;
}

Property List(const std::vector<AudioObjectID>& ids) {
  Property p;
  p.shape = Property::Shape::kList;
  p.bytes.resize(ids.size() * sizeof(AudioObjectID));
  if (!ids.empty()) std::memcpy(p.bytes.data(), ids.data(), p.bytes.size());
  return p;
}

// A string that cannot be read still exists: its read fails.
Property String(const std::optional<std::string>& text) {
  Property p;
  p.shape = Property::Shape::kString;
  if (text) p.text = *text;
  else p.readStatus = kErrIllegalOperation;
  return p;
}

Property BufferList(std::uint32_t channels) {
  Property p;
  std::uint32_t buffers = channels > 0 ? 1 : 0;
  p.bytes.assign(buffers ? BufferListBytes(1) : offsetof(AudioBufferList, mBuffers), 0);
  auto* list = reinterpret_cast<AudioBufferList*>(p.bytes.data());
  list->mNumberBuffers = buffers;
  if (buffers) {
    AudioBuffer b;
    b.mNumberChannels = channels;
    std::memcpy(p.bytes.data() + offsetof(AudioBufferList, mBuffers), &b, sizeof b);
  }
  return p;
}

const SimDispositivo* TrovaDispositivo(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& d : s.dispositivi) {
    if (d.id == id) return &d;
  }
  return nullptr;
}
const SimProcesso* FindProcess(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& p : s.processi) {
    if (p.id == id) return &p;
  }
  return nullptr;
}
const SimTap* FindTap(const StatoAudioMac& s, AudioObjectID id) {
  for (const auto& t : s.taps) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

bool IsAggregate(const SimDispositivo& d) {
  return d.transport &&
         (*d.transport == transport::kAggregate || *d.transport == transport::kAutoAggregate);
}

Property OfSystem(const StatoAudioMac& s, const PropertyAddress& a) {
  if (a.element != kElementMain) return Missing(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kDevices: {
      std::vector<AudioObjectID> ids;
      for (const auto& d : s.dispositivi) ids.push_back(d.id);
      return List(ids);
    }
    case sel::kDefaultInputDevice: return Fixed(s.defaultInput, true);
    case sel::kDefaultOutputDevice: return Fixed(s.defaultOutput, true);
    case sel::kProcessObjectList: {
      if (!s.haOggettiProcesso) return Missing(kErrUnknownProperty);
      std::vector<AudioObjectID> ids;
      for (const auto& p : s.processi) ids.push_back(p.id);
      return List(ids);
    }
    default: return Missing(kErrUnknownProperty);
  }
}

std::optional<std::uint32_t> ChannelsOfScope(const SimDispositivo& d, std::uint32_t scope) {
  if (scope == kScopeInput) return d.canaliIngresso;
  if (scope == kScopeOutput) return d.canaliUscita;
  return std::nullopt;
}

// A device's streams of one scope, in its order: an aggregate that lists its
// sub-devices' input streams has those first, then its own (its tap's).
std::vector<AudioObjectID> StreamsOfScope(const StatoAudioMac& s, const SimDispositivo& d,
                                          std::uint32_t scope) {
  std::vector<AudioObjectID> ids;
  if (scope == kScopeInput) {
    std::uint32_t own = d.canaliIngresso;
    if (const SimAggregato* a = oggetti::AggregateOf(s, d.id)) {
      for (const auto& st : a->flussiIngressoSotto) {
        ids.push_back(StreamId(st.dispositivo, true));
        own -= std::min(own, st.canali);
      }
    }
    if (own > 0) ids.push_back(StreamId(d.id, true));
  } else if (scope == kScopeOutput && d.canaliUscita > 0) {
    ids.push_back(StreamId(d.id, false));
  }
  return ids;
}

Property InputConfiguration(const StatoAudioMac& s, const SimDispositivo& d) {
  const SimAggregato* a = oggetti::AggregateOf(s, d.id);
  if (!a || a->flussiIngressoSotto.empty()) return BufferList(d.canaliIngresso);
  std::vector<std::uint32_t> channels;
  std::uint32_t own = d.canaliIngresso;
  for (const auto& st : a->flussiIngressoSotto) {
    channels.push_back(st.canali);
    own -= std::min(own, st.canali);
  }
  if (own > 0) channels.push_back(own);
  Property p;
  const auto buffers = static_cast<std::uint32_t>(channels.size());
  p.bytes.assign(BufferListBytes(buffers), 0);
  auto* list = reinterpret_cast<AudioBufferList*>(p.bytes.data());
  list->mNumberBuffers = buffers;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    AudioBuffer buffer;
    buffer.mNumberChannels = channels[b];
    std::memcpy(p.bytes.data() + offsetof(AudioBufferList, mBuffers) + b * sizeof(AudioBuffer),
                &buffer, sizeof buffer);
  }
  return p;
}

// The size of a stream usage for `streams` streams; its value depends on the
// IO proc named in it, so the Macs read and write it (ReadStreamUsage,
// WriteStreamUsage).
Property StreamUsage(std::uint32_t streams) {
  Property p;
  p.bytes.assign(offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * streams, 0);
  p.readStatus = kErrIllegalOperation;
  p.settable = true;
  return p;
}

Property OfDevice(const StatoAudioMac& s, const SimDispositivo& d, const PropertyAddress& a) {
  if (a.selector == sel::kMute) {
    if (a.scope != kScopeInput) return Missing(kErrUnknownProperty);
    auto it = d.mutiIngresso.find(a.element);
    if (it == d.mutiIngresso.end()) return Missing(kErrUnknownProperty);
    return Fixed(std::uint32_t{it->second.muto ? 1u : 0u}, it->second.impostabile);
  }
  if (a.element != kElementMain) return Missing(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kStreams: {
      std::vector<AudioObjectID> ids;
      if (a.scope != kScopeOutput) ids = StreamsOfScope(s, d, kScopeInput);
      if (a.scope != kScopeInput) {
        for (AudioObjectID id : StreamsOfScope(s, d, kScopeOutput)) ids.push_back(id);
      }
      return List(ids);
    }
    case sel::kStreamConfiguration: {
      auto channels = ChannelsOfScope(d, a.scope);
      if (!channels) return Missing(kErrUnknownProperty);
      if (a.scope == kScopeInput) return InputConfiguration(s, d);
      return BufferList(*channels);
    }
    case sel::kIOProcStreamUsage:
      if (a.scope != kScopeInput && a.scope != kScopeOutput) return Missing(kErrUnknownProperty);
      return StreamUsage(static_cast<std::uint32_t>(StreamsOfScope(s, d, a.scope).size()));
    case sel::kDeviceUID:
      return String(d.uid.empty() ? std::nullopt : std::optional<std::string>(d.uid));
    case sel::kName: return String(d.name);
    case sel::kTransportType:
      if (!d.transport) return Missing(kErrUnknownProperty);
      return Fixed(*d.transport);
    case sel::kIsRunningSomewhere:
      return Fixed(std::uint32_t{oggetti::RunningSomewhere(d) ? 1u : 0u});
    case sel::kNominalSampleRate: return Fixed(oggetti::NominalRate(s, d));
    case sel::kBufferFrameSize: return Fixed(d.bufferFrameSize);
    case sel::kActiveSubDeviceList:
      if (!IsAggregate(d)) return Missing(kErrUnknownProperty);
      return List(d.activeSubDevices);
    default: return Missing(kErrUnknownProperty);
  }
}

Property OfProcess(const SimProcesso& p, const PropertyAddress& a) {
  if (a.element != kElementMain) return Missing(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kProcessIsRunningInput:
      if (!p.isRunningInput) return Missing(kErrUnknownProperty);
      return Fixed(std::uint32_t{*p.isRunningInput ? 1u : 0u});
    case sel::kProcessDevices:
      if (a.scope == kScopeOutput) return List({});
      return List(p.dispositiviIngresso);
    case sel::kProcessBundleID:
      return String(p.bundleId.empty() ? std::nullopt : std::optional<std::string>(p.bundleId));
    case sel::kProcessPID: return Fixed(p.pid);
    default: return Missing(kErrUnknownProperty);
  }
}

Property OfTap(const StatoAudioMac& s, const SimTap& t, const PropertyAddress& a) {
  if (a.element != kElementMain) return Missing(kErrUnknownProperty);
  switch (a.selector) {
    case sel::kTapFormat: return Fixed(oggetti::ReportedTapFormat(s));
    case sel::kTapUID: return String(t.description.uuid);
    default: return Missing(kErrUnknownProperty);
  }
}

Property Resolve(const StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a) {
  if (object == kSystemObject) return OfSystem(s, a);
  if (const SimDispositivo* d = TrovaDispositivo(s, object)) return OfDevice(s, *d, a);
  if (const SimProcesso* p = FindProcess(s, object)) return OfProcess(*p, a);
  if (const SimTap* t = FindTap(s, object)) return OfTap(s, *t, a);
  return Missing(kErrBadObject);
}

std::uint32_t SizeOf(const Property& p) {
  return p.shape == Property::Shape::kString ? sizeof(StringRef)
                                             : static_cast<std::uint32_t>(p.bytes.size());
}

}  // namespace

bool AddressMatches(const PropertyAddress& wanted, const PropertyAddress& changed) {
  return (wanted.selector == kSelectorWildcard || wanted.selector == changed.selector) &&
         (wanted.scope == kScopeWildcard || wanted.scope == changed.scope) &&
         (wanted.element == kElementWildcard || wanted.element == changed.element);
}

AudioObjectID StreamId(AudioObjectID device, bool input) {
  return 0x40000000u | (device << 1) | (input ? 0u : 1u);
}

bool ObjectExists(const StatoAudioMac& s, AudioObjectID object) {
  return object == kSystemObject || TrovaDispositivo(s, object) || FindProcess(s, object) ||
         FindTap(s, object);
}

bool Has(const StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a) {
  return Resolve(s, object, a).exists == kNoError;
}

OSStatus DataSize(const StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a,
                  std::uint32_t* outSize) {
  if (!outSize) return kErrIllegalOperation;
  Property p = Resolve(s, object, a);
  if (p.exists != kNoError) return p.exists;
  *outSize = SizeOf(p);
  return kNoError;
}

OSStatus Get(const StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a,
             std::uint32_t* ioSize, void* data) {
  Property p = Resolve(s, object, a);
  if (p.exists != kNoError) return p.exists;
  if (p.readStatus != kNoError) return p.readStatus;
  if (!ioSize || (!data && *ioSize > 0)) return kErrIllegalOperation;
  switch (p.shape) {
    case Property::Shape::kList: {
      std::uint32_t fit = *ioSize / 4 * 4;
      std::uint32_t n = std::min<std::uint32_t>(fit, SizeOf(p));
      if (n) std::memcpy(data, p.bytes.data(), n);
      *ioSize = n;
      return kNoError;
    }
    case Property::Shape::kString: {
      if (*ioSize < sizeof(StringRef)) return kErrBadPropertySize;
      StringRef ref = MakeString(p.text);
      std::memcpy(data, &ref, sizeof ref);
      *ioSize = sizeof ref;
      return kNoError;
    }
    case Property::Shape::kFixed:
      if (*ioSize < p.bytes.size()) return kErrBadPropertySize;
      std::memcpy(data, p.bytes.data(), p.bytes.size());
      *ioSize = static_cast<std::uint32_t>(p.bytes.size());
      return kNoError;
  }
  return kErrIllegalOperation;
}

OSStatus Settable(const StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a,
                  bool* outSettable) {
  if (!outSettable) return kErrIllegalOperation;
  Property p = Resolve(s, object, a);
  if (p.exists != kNoError) return p.exists;
  *outSettable = p.settable;
  return kNoError;
}

OSStatus Set(StatoAudioMac& s, AudioObjectID object, const PropertyAddress& a,
             std::uint32_t size, const void* data, std::vector<Change>* changed) {
  Property p = Resolve(s, object, a);
  if (p.exists != kNoError) return p.exists;
  if (!p.settable) return kErrIllegalOperation;
  if (size != p.bytes.size() || !data) return kErrBadPropertySize;
  std::uint32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  auto note = [&](AudioObjectID o) {
    if (changed) changed->push_back({o, a});
  };
  if (object == kSystemObject) {
    bool output = a.selector == sel::kDefaultOutputDevice;
    const SimDispositivo* d = TrovaDispositivo(s, value);
    if (!d || (output ? d->canaliUscita : d->canaliIngresso) == 0) return kErrBadDevice;
    AudioObjectID& target = output ? s.defaultOutput : s.defaultInput;
    if (target != value) {
      target = value;
      note(kSystemObject);
    }
    return kNoError;
  }
  // A stream usage belongs to an IO proc: its Mac writes it.
  if (a.selector == sel::kIOProcStreamUsage) return kErrIllegalOperation;
  // The only other settable property is a device's input mute.
  SimDispositivo* d = s.TrovaDispositivo(object);
  SimMuto& mute = d->mutiIngresso.at(a.element);
  if (d->ignoraMuto) return kNoError;  // the driver accepts and does nothing
  bool muto = value != 0;
  if (mute.muto != muto) {
    mute.muto = muto;
    note(object);
  }
  return kNoError;
}

std::uint32_t StreamCount(const StatoAudioMac& s, AudioObjectID device, std::uint32_t scope) {
  const SimDispositivo* d = TrovaDispositivo(s, device);
  return d ? static_cast<std::uint32_t>(StreamsOfScope(s, *d, scope).size()) : 0;
}

OSStatus ReadStreamUsage(const StatoAudioMac& s, AudioObjectID device, const PropertyAddress& a,
                         const std::vector<std::uint8_t>& usage, std::uint32_t* ioSize, void* data) {
  Property p = Resolve(s, device, a);
  if (p.exists != kNoError) return p.exists;
  if (!ioSize || !data) return kErrIllegalOperation;
  if (*ioSize < p.bytes.size()) return kErrBadPropertySize;
  const std::uint32_t streams = StreamCount(s, device, a.scope);
  auto* out = static_cast<std::uint8_t*>(data);
  std::memcpy(out + offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams), &streams, 4);
  for (std::uint32_t i = 0; i < streams; ++i) {
    std::uint32_t on = i < usage.size() ? usage[i] : 1u;
    std::memcpy(out + offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * i, &on, 4);
  }
  *ioSize = static_cast<std::uint32_t>(p.bytes.size());
  return kNoError;
}

OSStatus WriteStreamUsage(const StatoAudioMac& s, AudioObjectID device, const PropertyAddress& a,
                          std::uint32_t size, const void* data, std::vector<std::uint8_t>* usage) {
  Property p = Resolve(s, device, a);
  if (p.exists != kNoError) return p.exists;
  if (!data || !usage) return kErrIllegalOperation;
  if (size < offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn)) return kErrBadPropertySize;
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::uint32_t streams = 0;
  std::memcpy(&streams, in + offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams), 4);
  // The usage names every stream of the direction, as the system requires.
  if (streams != StreamCount(s, device, a.scope)) return kErrIllegalOperation;
  if (size < p.bytes.size()) return kErrBadPropertySize;
  std::vector<std::uint8_t> flags(streams);
  for (std::uint32_t i = 0; i < streams; ++i) {
    std::uint32_t on = 0;
    std::memcpy(&on, in + offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) + 4 * i, 4);
    flags[i] = on != 0;
  }
  *usage = std::move(flags);
  return kNoError;
}

AudioDeviceIOProcID StreamUsageProc(std::uint32_t size, const void* data) {
  if (!data || size < offsetof(AudioHardwareIOProcStreamUsage, mNumberStreams)) return 0;
  AudioDeviceIOProcID id = 0;
  std::memcpy(&id, data, sizeof id);
  return id;
}

std::vector<Change> Differences(const StatoAudioMac& before, const StatoAudioMac& after) {
  std::vector<Change> out;
  auto system = [&](std::uint32_t selector) {
    out.push_back({kSystemObject, {selector, kScopeGlobal, kElementMain}});
  };
  if (before.defaultOutput != after.defaultOutput) system(sel::kDefaultOutputDevice);
  if (before.defaultInput != after.defaultInput) system(sel::kDefaultInputDevice);
  std::vector<AudioObjectID> idsBefore, idsAfter;
  for (const auto& d : before.dispositivi) idsBefore.push_back(d.id);
  for (const auto& d : after.dispositivi) idsAfter.push_back(d.id);
  if (idsBefore != idsAfter) system(sel::kDevices);
  std::vector<AudioObjectID> procBefore, procAfter;
  for (const auto& p : before.processi) procBefore.push_back(p.id);
  for (const auto& p : after.processi) procAfter.push_back(p.id);
  if (procBefore != procAfter) system(sel::kProcessObjectList);
  for (const auto& d : after.dispositivi) {
    const SimDispositivo* old = TrovaDispositivo(before, d.id);
    if (!old) continue;
    for (const auto& [element, mute] : d.mutiIngresso) {
      auto it = old->mutiIngresso.find(element);
      if (it == old->mutiIngresso.end() || it->second.muto != mute.muto) {
        out.push_back({d.id, {sel::kMute, kScopeInput, element}});
      }
    }
    if (oggetti::RunningSomewhere(*old) != oggetti::RunningSomewhere(d)) {
      out.push_back({d.id, {sel::kIsRunningSomewhere, kScopeGlobal, kElementMain}});
    }
    if (oggetti::NominalRate(before, *old) != oggetti::NominalRate(after, d)) {
      out.push_back({d.id, {sel::kNominalSampleRate, kScopeGlobal, kElementMain}});
    }
  }
  const AudioStreamBasicDescription formatBefore = oggetti::ReportedTapFormat(before);
  const AudioStreamBasicDescription formatAfter = oggetti::ReportedTapFormat(after);
  if (std::memcmp(&formatBefore, &formatAfter, sizeof formatBefore) != 0) {
    for (const auto& t : after.taps) {
      if (FindTap(before, t.id)) out.push_back({t.id, {sel::kTapFormat, kScopeGlobal, kElementMain}});
    }
  }
  return out;
}

}  // namespace simmac::modello
