#include "audio/code_uscita.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

OSStatus CodeUscita::New(const AudioStreamBasicDescription& format,
                         AudioQueueOutputCallback callback, void* /*userData*/,
                         AudioQueueRef* outQueue) {
  if (!outQueue || !callback) return kErrIllegalOperation;
  if (format.mFormatID != kAudioFormatLinearPCM || !(format.mSampleRate > 0) ||
      format.mChannelsPerFrame == 0 || format.mBytesPerFrame == 0) {
    return kErrUnsupportedFormat;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  AudioQueueRef ref = next_++;
  queues_[ref].format = format;
  ++created_;
  *outQueue = ref;
  return kNoError;
}

OSStatus CodeUscita::AllocateBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                    AudioQueueBuffer** outBuffer) {
  if (!outBuffer || bytes == 0) return kErrIllegalOperation;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = queues_.find(queue);
  if (it == queues_.end()) return kErrBadObject;
  auto buffer = std::make_unique<Buffer>();
  buffer->data.assign(bytes, 0xA5);  // like fresh memory: the caller must fill it
  buffer->header.mAudioDataBytesCapacity = bytes;
  buffer->header.mAudioData = buffer->data.data();
  *outBuffer = &buffer->header;
  it->second.buffers.push_back(std::move(buffer));
  return kNoError;
}

OSStatus CodeUscita::Enqueue(AudioQueueRef queue, AudioQueueBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = queues_.find(queue);
  if (it == queues_.end()) return kErrBadObject;
  for (const auto& b : it->second.buffers) {
    if (&b->header == buffer) {
      if (buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) return kErrIllegalOperation;
      ++enqueued_;
      return kNoError;
    }
  }
  return kErrIllegalOperation;  // not a buffer of this queue
}

OSStatus CodeUscita::Start(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = queues_.find(queue);
  if (it == queues_.end()) return kErrBadObject;
  it->second.running = true;
  return kNoError;
}

OSStatus CodeUscita::Stop(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = queues_.find(queue);
  if (it == queues_.end()) return kErrBadObject;
  it->second.running = false;
  return kNoError;
}

OSStatus CodeUscita::Dispose(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queues_.erase(queue) == 0) return kErrBadObject;
  ++disposed_;
  return kNoError;
}

int CodeUscita::Created() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}
int CodeUscita::Disposed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disposed_;
}
int CodeUscita::BuffersEnqueued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enqueued_;
}

}  // namespace simmac
