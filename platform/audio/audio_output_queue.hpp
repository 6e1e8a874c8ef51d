#pragma once
// An output queue of 16-bit mono buffers at one sample rate. The owner enqueues buffers; each is
// played in order and, once played, its callback runs on the main run loop with the buffer's
// number so the owner can refill. Volume (0–1) applies to everything that plays from then on.
//
// Output goes to the sound card through SDL, or into a WAV file when there is no device, when
// the environment says VURN_AUDIO=file, or when the target asks for a file (tests). The file
// sink plays at the clock's pace (a hand-driven clock plays as it is advanced) and records only
// queued audio, never the silence of an empty queue; the file is written when the queue stops or
// goes away.
//
// Main thread only (the device's own thread touches nothing but the shared buffer list).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform/foundation/error.hpp"

namespace platform {

struct AudioOutputTarget {
  enum class Kind { Automatic, Device, File };
  Kind kind = Kind::Automatic;
  std::filesystem::path file;  // for File; Automatic falls back to <sandbox tmp>/audio-output.wav

  static AudioOutputTarget automatic() { return {}; }
  static AudioOutputTarget device() { return {Kind::Device, {}}; }
  static AudioOutputTarget toFile(std::filesystem::path path) { return {Kind::File, std::move(path)}; }
};

class AudioOutputQueue : public std::enable_shared_from_this<AudioOutputQueue> {
  struct Passkey {};

 public:
  using BufferCallback = std::function<void(AudioOutputQueue& queue, uint64_t bufferNumber)>;
  // How often the file sink moves on, in clock seconds.
  static constexpr double kFileSinkStepSeconds = 0.02;

  static std::shared_ptr<AudioOutputQueue> create(int sampleRate, BufferCallback callback,
                                                  AudioOutputTarget target = AudioOutputTarget::automatic());
  AudioOutputQueue(Passkey, int sampleRate, BufferCallback callback, AudioOutputTarget target);
  ~AudioOutputQueue();
  AudioOutputQueue(const AudioOutputQueue&) = delete;
  AudioOutputQueue& operator=(const AudioOutputQueue&) = delete;

  int sampleRate() const { return sampleRate_; }
  // Copies the samples into the queue; returns the buffer's number (from 1). Empty buffers are
  // finished at once (their callback still comes on the next pass).
  uint64_t enqueueBuffer(std::span<const int16_t> samples);
  size_t queuedBufferCount() const;

  // Opens the output on the first start; an error when the device cannot be opened.
  Status start();
  // Holds playback where it is; start() resumes.
  void pause();
  // Immediate: drops what is queued (no callbacks for it). Otherwise plays the queue out first
  // (resuming a paused queue), and isRunning() turns false after the last buffer.
  void stop(bool immediate);
  bool isRunning() const { return running_; }
  bool isPaused() const { return paused_; }

  double volume() const;
  void setVolume(double volume);

  // Where the audio goes: true with the file's path when it goes to a file.
  bool writesToFile() const { return toFile_; }
  const std::filesystem::path& filePath() const { return filePath_; }

 private:
  struct Shared;
  class DeviceOutput;
  class FileOutput;
  void deliverFinished();
  void finishStopping();

  int sampleRate_;
  BufferCallback callback_;
  bool toFile_ = false;
  std::filesystem::path filePath_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<DeviceOutput> device_;
  std::unique_ptr<FileOutput> file_;
  uint64_t nextNumber_ = 1;
  bool running_ = false;
  bool paused_ = false;
  bool stopping_ = false;
};

}  // namespace platform
