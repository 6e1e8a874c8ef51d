#pragma once
// An input queue: 16-bit mono audio in buffers of a fixed number of samples, each handed to the
// callback on the main run loop, in order. Audio comes from the capture device through SDL, or
// from a WAV file (tests, machines without a microphone, VURN_AUDIO=file with a file given).
// The file source delivers at the clock's pace, one buffer per buffer's duration, and ends
// with a shorter last buffer; then the end callback runs and the queue stops.
//
// Main thread only (the capture thread touches nothing but the shared buffer list).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform/foundation/error.hpp"

namespace platform {

struct AudioInputSource {
  enum class Kind { Device, File };
  Kind kind = Kind::Device;
  std::filesystem::path file;

  static AudioInputSource device() { return {}; }
  static AudioInputSource fromFile(std::filesystem::path path) { return {Kind::File, std::move(path)}; }
};

class AudioInputQueue : public std::enable_shared_from_this<AudioInputQueue> {
  struct Passkey {};

 public:
  using BufferCallback = std::function<void(AudioInputQueue& queue, std::span<const int16_t> samples)>;
  using EndCallback = std::function<void(AudioInputQueue& queue)>;

  static std::shared_ptr<AudioInputQueue> create(int sampleRate, int samplesPerBuffer, BufferCallback callback,
                                                 AudioInputSource source = AudioInputSource::device());
  AudioInputQueue(Passkey, int sampleRate, int samplesPerBuffer, BufferCallback callback, AudioInputSource source);
  ~AudioInputQueue();
  AudioInputQueue(const AudioInputQueue&) = delete;
  AudioInputQueue& operator=(const AudioInputQueue&) = delete;

  // Runs when a file source has delivered its last sample.
  void setEndCallback(EndCallback callback) { endCallback_ = std::move(callback); }

  int sampleRate() const { return sampleRate_; }
  int samplesPerBuffer() const { return samplesPerBuffer_; }
  // Errors: no capture device, an unreadable or malformed file, a file of another rate.
  Status start();
  // Stops delivering; buffers not yet handed over are dropped.
  void stop();
  bool isRunning() const { return running_; }

 private:
  struct Shared;
  class DeviceInput;
  class FileInput;
  void deliverCaptured();
  void deliverFromFile();

  int sampleRate_;
  int samplesPerBuffer_;
  BufferCallback callback_;
  EndCallback endCallback_;
  AudioInputSource source_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<DeviceInput> device_;
  std::unique_ptr<FileInput> file_;
  bool running_ = false;
};

}  // namespace platform
