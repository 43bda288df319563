#include "audio/motore_io.h"

#include "audio/generatore_audio.h"

#include <system_error>

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {
// Further behind than this (a stopped process, a debugger), the thread starts
// pacing afresh instead of delivering the backlog at once.
constexpr std::int64_t kMaxLagNs = 1'000'000'000;
}  // namespace

MotoreIO::MotoreIO(std::shared_ptr<OrologioCicli> clock, FonteCiclo source)
    : clock_(std::move(clock)), source_(std::move(source)) {}

MotoreIO::~MotoreIO() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!devices_.empty()) {
    std::vector<AudioDeviceIOProcID> ids;
    auto& [device, d] = *devices_.begin();
    for (const auto& [id, p] : d->procs) ids.push_back(id);
    if (ids.empty()) {
      // Cannot happen: a device without procs is removed at once.
      devices_.erase(devices_.begin());
      continue;
    }
    StopLocked(lock, device, ids);
  }
  std::vector<std::unique_ptr<Device>> stopped = std::move(stopped_);
  lock.unlock();
  for (auto& d : stopped) {
    if (d->thread.joinable() && d->thread.get_id() != std::this_thread::get_id()) d->thread.join();
    else if (d->thread.joinable()) d->thread.detach();
  }
}

bool MotoreIO::Start(AudioObjectID device, AudioDeviceIOProcID id, AudioDeviceIOProc proc,
                     void* clientData, bool filoNegato, std::vector<std::uint8_t> usage) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = devices_.find(device);
  if (found != devices_.end()) {
    try {
        found->second->procs[id] = {proc, clientData, std::move(usage)};
    } catch (...) {
      return false;
    }
    return true;
  }
  // A device enters the table only with its thread running: a half-built
  // entry would leave Stop joining a thread that never was.
  try {
    auto d = std::make_unique<Device>();
    d->procs[id] = {proc, clientData, std::move(usage)};
    auto& slot = devices_[device];
    try {
      // A refused thread is reported the way std::thread reports it.
      if (filoNegato) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      d->thread = std::thread(&MotoreIO::Run, this, device, d.get());
    } catch (...) {
      devices_.erase(device);
      return false;
    }
    d->threadId = d->thread.get_id();
    slot = std::move(d);
  } catch (...) {
    return false;
  }
  return true;
}

void MotoreIO::SetUsage(AudioObjectID device, AudioDeviceIOProcID id,
                        std::vector<std::uint8_t> usage) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  auto proc = it->second->procs.find(id);
  if (proc != it->second->procs.end()) proc->second.usage = std::move(usage);
}

void MotoreIO::Stop(AudioObjectID device, AudioDeviceIOProcID id) {
  std::unique_lock<std::mutex> lock(mutex_);
  StopLocked(lock, device, {id});
}

void MotoreIO::StopDevice(AudioObjectID device) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  std::vector<AudioDeviceIOProcID> ids;
  for (const auto& [id, p] : it->second->procs) ids.push_back(id);
  StopLocked(lock, device, ids);
}

void MotoreIO::StopLocked(std::unique_lock<std::mutex>& lock, AudioObjectID device,
                          const std::vector<AudioDeviceIOProcID>& ids) {
  auto it = devices_.find(device);
  if (it == devices_.end()) return;
  Device* d = it->second.get();
  for (auto id : ids) d->procs.erase(id);
  std::unique_ptr<Device> owned;
  if (d->procs.empty()) {
    d->stop = true;
    owned = std::move(it->second);
    devices_.erase(it);
    cv_.notify_all();
  }
  bool onItsThread = d->threadId == std::this_thread::get_id();
  lock.unlock();
  if (!onItsThread) {
    // A cycle copies its procs with callMutex held and calls them before
    // releasing it: once we get it, no cycle is calling a removed proc.
    std::lock_guard<std::mutex> wait(d->callMutex);
  }
  if (owned) {
    if (onItsThread) {
      lock.lock();
      stopped_.push_back(std::move(owned));
      return;
    }
    owned->thread.join();
  }
  lock.lock();
}

bool MotoreIO::Running(AudioObjectID device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return devices_.count(device) > 0;
}

bool MotoreIO::Running(AudioObjectID device, AudioDeviceIOProcID id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = devices_.find(device);
  return it != devices_.end() && it->second->procs.count(id) > 0;
}

void MotoreIO::ForgetTap(AudioObjectID tap) {
  std::lock_guard<std::mutex> lock(mutex_);
  tapFrames_.erase(tap);
}

void MotoreIO::Run(AudioObjectID device, Device* d) {
  GeneratoreAudio generator;
  std::vector<std::uint64_t> outputMemory;
  std::optional<CicloIO> cycle = source_(device);
  double rate = cycle && cycle->rate > 0 ? cycle->rate : 48000;
  std::uint32_t frames = cycle && cycle->frames > 0 ? cycle->frames : 512;
  std::int64_t start = clock_->AdessoNs();
  std::uint64_t k = 0;
  std::uint64_t sampleTime = 0;

  std::unique_lock<std::mutex> lock(mutex_);
  while (!d->stop) {
    std::int64_t deadline = ScadenzaCiclo(start, rate, frames, k);
    clock_->AttendiFino(deadline, lock, cv_, [d] { return d->stop; });
    if (d->stop) break;
    lock.unlock();
    bool lagging = clock_->AdessoNs() - deadline > kMaxLagNs;
    // Out of memory in one cycle loses that cycle, as an overload would; it
    // must not end the program that started the device.
    try {
    cycle = source_(device);
    {
      std::lock_guard<std::mutex> calling(d->callMutex);
      std::vector<Proc> procs;
      std::uint64_t firstFrame = 0;
      {
        std::lock_guard<std::mutex> relock(mutex_);
        for (const auto& [id, p] : d->procs) procs.push_back(p);
        if (cycle && cycle->tap && !procs.empty()) {
          firstFrame = tapFrames_[*cycle->tap];
          tapFrames_[*cycle->tap] += frames;
        }
      }
      if (cycle && !procs.empty()) {
        const AudioBufferList* input = generator.Input(*cycle, firstFrame, frames, deadline);
        std::size_t header = (BufferListBytes(1) + 7) / 8;
        outputMemory.assign(header + (static_cast<std::size_t>(frames) * cycle->outputChannels + 1) / 2, 0);
        auto* output = reinterpret_cast<AudioBufferList*>(outputMemory.data());
        output->mNumberBuffers = cycle->outputChannels ? 1 : 0;
        output->mBuffers[0] = {cycle->outputChannels, frames * cycle->outputChannels * 4,
                               outputMemory.data() + header};
        AudioTimeStamp time;
        time.mSampleTime = static_cast<double>(sampleTime);
        time.mHostTime = static_cast<std::uint64_t>(deadline);
        for (const auto& p : procs) {
          p.proc(device, &time, generator.ForUsage(input, *cycle, p.usage), &time, output, &time,
                 p.clientData);
        }
      }
    }
    } catch (...) {
      cycle.reset();
    }
    sampleTime += frames;
    lock.lock();
    ++k;
    if (lagging) {
      start = clock_->AdessoNs();
      k = 0;
    } else if (cycle && (cycle->rate != rate || cycle->frames != frames) && cycle->rate > 0 &&
               cycle->frames > 0) {
      // A new rate or IO size takes effect from this cycle's end.
      start = deadline;
      k = 0;
      rate = cycle->rate;
      frames = cycle->frames;
    }
  }
}

}  // namespace simmac
