#pragma once
// The voice input's recorder: 16-bit linear PCM, mono, at 16 kHz (or 8 kHz), through an audio
// input queue, in three buffers of 0.1 s (3,200 bytes). Every filled buffer goes to the delegate
// as a copy and back into the queue.
//
// Errors reach the delegate as errors of domain "Recorder": 10001 the queue cannot be made,
// 10002 a buffer cannot be allocated, 10003 a buffer cannot be enqueued, 10004 the queue cannot
// start. The delegate is retained.
//
// Main thread: start, stop and the buffer deliveries (the input queue calls back on the main
// loop).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_input_queue.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

inline constexpr std::string_view kRecorderErrorDomain = "Recorder";

enum DVXRecorderError : int {
  DVXRecorderErrorNewQueue = 10001,
  DVXRecorderErrorAllocateBuffer = 10002,
  DVXRecorderErrorEnqueueBuffer = 10003,
  DVXRecorderErrorStartQueue = 10004,
};

class DVXRecorderDelegate {
 public:
  virtual ~DVXRecorderDelegate() = default;
  virtual void recorderBeginRecording() {}
  virtual void recorderRecording(const platform::Data& buffer) {}
  virtual void recorderFinishRecording() {}
  virtual void recorderHasError(const platform::Error& error) {}
};

// The stream the recorder asks for: linear PCM, signed and packed.
struct DVXStreamDescription {
  double sampleRate = 16000;
  uint32_t formatID = 0x6C70636D;  // 'lpcm'
  uint32_t formatFlags = 0x4 | 0x8;  // signed integer, packed
  uint32_t bytesPerPacket = 2;
  uint32_t framesPerPacket = 1;
  uint32_t bytesPerFrame = 2;
  uint32_t channelsPerFrame = 1;
  uint32_t bitsPerChannel = 16;
  uint32_t reserved = 0;
};

struct DVXRecordState {
  static constexpr int kBufferCount = 3;
  DVXStreamDescription dataFormat;
  std::shared_ptr<platform::AudioInputQueue> queue;
  std::array<platform::Data, kBufferCount> buffers;
  uint32_t bufferByteSize = 0;
  int64_t currentPacket = 0;
  bool recording = false;
  std::deque<int> enqueued;  // buffers waiting to be filled, in queue order
};

class DVXRecorder : public std::enable_shared_from_this<DVXRecorder> {
 public:
  static constexpr uint32_t kMaximumBufferBytes = 327680;

  static std::shared_ptr<DVXRecorder> sharedInstance();
  static std::shared_ptr<DVXRecorder> activeInstance();
  static void releaseSharedInstance();

  // Once: 8,000 or 16,000 Hz are used as given, any other rate gives 16,000. Always true.
  bool initRecorderWithSampleRate(float sampleRate);
  bool startRecording();
  void stopRecording();
  void releaseRecorder();
  void reallyStopRecording();
  void reallyPauseRecording();
  const DVXRecordState& getRecordState() const { return recordState_; }

  std::shared_ptr<DVXRecorderDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<DVXRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
  // Where the audio comes from: the capture device by default, a WAV file for tests and
  // machines without a microphone.
  void setInputSource(platform::AudioInputSource source) { source_ = std::move(source); }

  float sampleRate() const { return sampleRate_; }
  bool hasInit() const { return hasInit_; }
  bool isRunning() const { return isRunning_; }

 private:
  void setupAudioFormat();
  int initAudioQueue();
  void handleBuffer(std::span<const int16_t> samples);
  void reportError(int code);
  void disposeQueue();

  std::shared_ptr<DVXRecorderDelegate> delegate_;
  float sampleRate_ = 16000;
  DVXRecordState recordState_;
  bool hasInit_ = false;
  bool isRunning_ = false;
  platform::AudioInputSource source_;
};
