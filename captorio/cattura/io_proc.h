// The capture callback: the IO proc registered on the aggregate device. It
// runs on the platform's real-time IO thread once per IO cycle and copies the
// cycle's input frames into the ring (see cattura/ring_buffer.h).
//
// Real-time rules: no allocation, no lock, no logging, no system call; only
// copies and atomic adds. Whole frames only; a full ring drops the newest
// frames of the cycle and counts them. Layouts handled:
//   planar        one buffer per channel (the tap format is non-interleaved);
//   interleaved   one buffer of whole frames;
//   multi-buffer  interleaved buffers whose channels are concatenated into
//                 one frame.
// Missing channels or frames read as silence; surplus channels are ignored.
// The tap's buffers need not be the first of the input list: an aggregate
// lists its sub-devices' input streams (a headset's microphone) before the
// tap's, and the callback skips them.
//
// Whether a cycle carried any sound is counted too (one relaxed add, only
// for a cycle that did): a tap the system refuses to feed delivers exact
// zeros, and the stream says so.
#ifndef CAPTORIO_CATTURA_IO_PROC_H_
#define CAPTORIO_CATTURA_IO_PROC_H_

#include <atomic>
#include <cstdint>

#include "cattura/ring_buffer.h"
#include "piattaforma/audio.h"

namespace captorio {

// The callback's client data. `planar` and `primoBufferTap` change only
// while the callback is stopped; the counters are read by other threads
// without locks.
struct IOProcContext {
  RingBuffer* ring = nullptr;
  std::uint64_t channels = 0;
  bool planar = false;
  // Index in the input list of the tap's first buffer.
  std::uint32_t primoBufferTap = 0;
  std::atomic<std::uint64_t> callbackCount{0};
  std::atomic<std::uint64_t> frameCount{0};  // delivered, dropped ones included
  // Callbacks whose tap buffers held a sample other than an exact zero.
  std::atomic<std::uint64_t> callbackConSuono{0};
};

// Points the context at `ring`, takes the tap's buffers from the first on
// and resets its counters.
void IOProcContextInit(IOProcContext& ctx, RingBuffer& ring, bool planar);

// The IO proc. Reads only `input` and `clientData` (an IOProcContext);
// always returns 0.
[[nodiscard]] piattaforma::OSStatus CaptorioIOProc(
    piattaforma::AudioObjectID device, const piattaforma::AudioTimeStamp* now,
    const piattaforma::AudioBufferList* input, const piattaforma::AudioTimeStamp* inputTime,
    piattaforma::AudioBufferList* output, const piattaforma::AudioTimeStamp* outputTime,
    void* clientData);

}  // namespace captorio

#endif  // CAPTORIO_CATTURA_IO_PROC_H_
