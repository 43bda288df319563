/*
 * Keeps the output audio queues in a map keyed by a counter-issued reference, guarded by one mutex
 * that every method takes. Crea checks the format and registers a queue. AllocaBuffer hands out
 * headers owned by that queue's blocks. Accoda only checks that a buffer belongs to the queue and
 * fits, then counts it. Avvia and Ferma flip a flag, and Elimina drops the queue and every block
 * with it.
 */
#include "audio/code_uscita.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

OSStatus CodeUscita::Crea(const AudioStreamBasicDescription& formato,
                          AudioQueueOutputCallback callback, void* /*userData*/,
                          AudioQueueRef* outQueue) {
  // userData is ignored because nothing here ever calls the callback back; only null pointers are
  // refused.
  if (!outQueue || !callback) return kErrIllegalOperation;
  // Only linear PCM with a positive rate and non-zero channel count and frame size passes; writing
  // the test as `!(rate > 0)` also rejects a NaN rate.
  if (formato.mFormatID != kAudioFormatLinearPCM || !(formato.mSampleRate > 0) ||
      formato.mChannelsPerFrame == 0 || formato.mBytesPerFrame == 0) {
    return kErrUnsupportedFormat;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // References start at 1 and only grow, so a disposed queue's reference stays unknown to every
  // later call.
  AudioQueueRef ref = prossima_++;
  code_[ref].formato = formato;
  ++create_;
  *outQueue = ref;
  return kNoError;
}

OSStatus CodeUscita::AllocaBuffer(AudioQueueRef queue, std::uint32_t bytes,
                                  AudioQueueBuffer** outBuffer) {
  if (!outBuffer || bytes == 0) return kErrIllegalOperation;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = code_.find(queue);
  if (it == code_.end()) return kErrBadObject;
  auto blocco = std::make_unique<Blocco>();
  blocco->dati.assign(bytes, 0xA5);  // like fresh memory: the caller must fill it
  blocco->intestazione.mAudioDataBytesCapacity = bytes;
  // The header points into the block's own vector, and the block sits behind a unique_ptr, so
  // moving it into the queue's vector keeps both this pointer and the header address given to the
  // caller valid.
  blocco->intestazione.mAudioData = blocco->dati.data();
  *outBuffer = &blocco->intestazione;
  it->second.blocchi.push_back(std::move(blocco));
  return kNoError;
}

OSStatus CodeUscita::Accoda(AudioQueueRef queue, AudioQueueBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = code_.find(queue);
  if (it == code_.end()) return kErrBadObject;
  for (const auto& b : it->second.blocchi) {
    if (&b->intestazione == buffer) {
      // An enqueued buffer is only counted: a byte size beyond its capacity is refused, and
      // nothing stops the same buffer being enqueued again.
      if (buffer->mAudioDataByteSize > buffer->mAudioDataBytesCapacity) return kErrIllegalOperation;
      ++accodati_;
      return kNoError;
    }
  }
  return kErrIllegalOperation;  // not a buffer of this queue
}

OSStatus CodeUscita::Avvia(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = code_.find(queue);
  if (it == code_.end()) return kErrBadObject;
  it->second.inCorso = true;
  return kNoError;
}

OSStatus CodeUscita::Ferma(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = code_.find(queue);
  if (it == code_.end()) return kErrBadObject;
  it->second.inCorso = false;
  return kNoError;
}

OSStatus CodeUscita::Elimina(AudioQueueRef queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing the queue destroys its blocks, so headers returned for it must not be used afterwards;
  // an unknown or already disposed reference counts as a bad object.
  if (code_.erase(queue) == 0) return kErrBadObject;
  ++eliminate_;
  return kNoError;
}

int CodeUscita::Create() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return create_;
}
int CodeUscita::Eliminate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eliminate_;
}
int CodeUscita::BufferAccodati() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accodati_;
}

}  // namespace simmac
