// Declarations for the Mac-target compile check only (see ../README.md).
// AudioToolbox: the output audio queue (create, allocate and enqueue
// buffers, start, stop, dispose) and the audio format status our sources
// compare with.
#ifndef ZIMBRANO_DICHIARAZIONI_AUDIOTOOLBOX_H_
#define ZIMBRANO_DICHIARAZIONI_AUDIOTOOLBOX_H_

#include <CoreAudioTypes/CoreAudioTypes.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// Audio format services.
enum : OSStatus { kAudioFormatUnsupportedDataFormatError = 'fmt?' };

// Audio queues.
typedef struct OpaqueAudioQueue* AudioQueueRef;

// 56 bytes on a 64-bit Mac: the capacity and the data pointer are fixed at
// allocation, the byte size is the caller's to set.
struct AudioQueueBuffer {
  const UInt32 mAudioDataBytesCapacity;
  void* const mAudioData;
  UInt32 mAudioDataByteSize;
  void* mUserData;
  const UInt32 mPacketDescriptionCapacity;
  AudioStreamPacketDescription* const mPacketDescriptions;
  UInt32 mPacketDescriptionCount;
};
typedef struct AudioQueueBuffer AudioQueueBuffer;
typedef AudioQueueBuffer* AudioQueueBufferRef;

typedef void (*AudioQueueOutputCallback)(void* inUserData, AudioQueueRef inAQ,
                                         AudioQueueBufferRef inBuffer);

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat,
                             AudioQueueOutputCallback inCallbackProc, void* inUserData,
                             CFRunLoopRef inCallbackRunLoop, CFStringRef inCallbackRunLoopMode,
                             UInt32 inFlags, AudioQueueRef* outAQ);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                  AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer,
                                 UInt32 inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs);
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime);
OSStatus AudioQueueStop(AudioQueueRef inAQ, Boolean inImmediate);
OSStatus AudioQueueDispose(AudioQueueRef inAQ, Boolean inImmediate);

#ifdef __cplusplus
}
#endif

#endif
