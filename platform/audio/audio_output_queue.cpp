/*
 * Plays queued 16-bit mono buffers through an SDL device, or records them at the clock's pace into
 * a WAV file, and reports finished buffers by number on the main loop. enqueueBuffer() puts
 * samples into Shared; the device's thread or the file sink's timer takes them out with pull(),
 * and postDelivery() brings the finished numbers to deliverFinished(). Shared is guarded by its
 * mutex; the running, paused and stopping flags are not, so the queue's own methods belong on the
 * main thread.
 */
#include "platform/audio/audio_output_queue.hpp"

#include "platform/sdl/sdl_library.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/sdl_audio_system.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/timer.hpp"

namespace platform {
namespace {
inline constexpr std::string_view kAudioErrorDomain = "AudioOutputQueue";
}

// The buffers, shared with the device's thread.
struct AudioOutputQueue::Shared {
  struct Buffer {
    uint64_t number;
    std::vector<int16_t> samples;
    size_t played = 0;
  };
  mutable std::mutex mutex;
  std::deque<Buffer> buffers;
  std::vector<uint64_t> finished;
  double volume = 1.0;
  bool deliveryPosted = false;
  std::weak_ptr<AudioOutputQueue> owner;

  // Fills `out` from the queue (silence past its end); returns the samples that came from it.
  // With the lock held.
  size_t pull(std::span<int16_t> out) {
    size_t filled = 0;
    while (filled < out.size() && !buffers.empty()) {
      Buffer& front = buffers.front();
      // A request for 1024 samples with buffers of 600 and 800 queued takes 600 from the first and
      // 424 from the second, which stays at the front with played at 424.
      const size_t take = std::min(out.size() - filled, front.samples.size() - front.played);
      for (size_t i = 0; i < take; ++i) {
        const double scaled = std::round(front.samples[front.played + i] * volume);
        out[filled + i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
      }
      filled += take;
      front.played += take;
      if (front.played >= front.samples.size()) {
        // Finished means copied out, not heard: the device may still have these samples to play.
        finished.push_back(front.number);
        buffers.pop_front();
      }
    }
    // The device plays the whole of the span, so what the queue could not fill must be silence.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(filled), out.end(), int16_t{0});
    return filled;
  }

  // Asks the main loop to hand finished buffers back, once per batch. With the lock held.
  void postDelivery() {
    if (finished.empty() || deliveryPosted) return;
    deliveryPosted = true;
    RunLoop::main().perform([weak = owner] {
      if (auto queue = weak.lock()) queue->deliverFinished();
    });
  }
};

class AudioOutputQueue::DeviceOutput {
 public:
  explicit DeviceOutput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~DeviceOutput() {
    if (device_ != 0) SDLLibrary::opened().CloseAudioDevice(device_);
  }

  Status open(int sampleRate) {
    if (!SDLAudioSystem::initialise()) return Error{std::string(kAudioErrorDomain), 1, "no audio system", Value()};
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &DeviceOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device opens paused; setPlaying(true) starts the calls to fill(). With 0 allowed changes
    // SDL converts for the hardware, and fill() can keep to mono 16-bit samples.
    device_ = SDLLibrary::opened().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return Error{std::string(kAudioErrorDomain), 2, SDLLibrary::opened().GetError(), Value()};
    return {};
  }
  void setPlaying(bool playing) { SDLLibrary::opened().PauseAudioDevice(device_, playing ? 0 : 1); }

 private:
  static void fill(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<DeviceOutput*>(userdata);
    std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 2);
    std::lock_guard lock(self->shared_->mutex);
    self->shared_->pull(out);
    self->shared_->postDelivery();
  }

  std::shared_ptr<Shared> shared_;
  SDL_AudioDeviceID device_ = 0;
};

class AudioOutputQueue::FileOutput {
 public:
  FileOutput(std::shared_ptr<Shared> shared, std::filesystem::path path, int sampleRate)
      : shared_(std::move(shared)), path_(std::move(path)), sampleRate_(sampleRate) {}
  ~FileOutput() {
    // The timer's action holds a plain pointer to this object, so it must end first.
    if (timer_) timer_->invalidate();
    flush();
  }

  void setPlaying(bool playing) {
    // timer_ doubles as the playing state. Starting twice must not move lastStep_, or the time
    // since the last step would go unplayed.
    if (playing == static_cast<bool>(timer_)) return;
    if (!playing) {
      step();
      timer_->invalidate();
      timer_.reset();
      return;
    }
    // Time spent paused must not count as playing time.
    lastStep_ = Clock::current()->monotonicTime();
    carry_ = 0;
    timer_ = Timer::scheduledTimer(kFileSinkStepSeconds, true, [this](Timer&) { step(); });
  }

  // Plays what the time since the last step allows.
  void step() {
    const double now = Clock::current()->monotonicTime();
    // The fraction of a sample is kept for the next step, so the pace does not drift: at 8000 a
    // second, a step of 0.0201 s gives 160.8, of which 160 are played and 0.8 carried; the next
    // such step gives 161.6 and plays 161.
    carry_ += (now - lastStep_) * sampleRate_;
    lastStep_ = now;
    const auto count = static_cast<size_t>(std::max(0.0, std::floor(carry_)));
    carry_ -= static_cast<double>(count);
    if (count == 0) return;
    std::vector<int16_t> chunk(count);
    std::lock_guard lock(shared_->mutex);
    const size_t played = shared_->pull(chunk);
    // Only samples from the queue are recorded, so the times it ran empty leave no silence in the
    // file.
    recorded_.insert(recorded_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(played));
    dirty_ = dirty_ || played > 0;
    shared_->postDelivery();
  }

  // Writes what was played so far (the whole recording, replacing the file).
  void flush() {
    if (!dirty_) return;
    dirty_ = false;
    std::error_code ignored;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ignored);
    const Status written = writeWavFile(path_, WavAudio{sampleRate_, 1, recorded_});
    if (!written.ok()) log(LogLevel::Warning, "audio", "cannot write " + path_.string() + ": " + written.error().description);
  }
  void restart() {
    recorded_.clear();
    // Set even with nothing recorded, so that a run without samples still replaces an older file.
    dirty_ = true;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::filesystem::path path_;
  int sampleRate_;
  std::shared_ptr<Timer> timer_;
  double lastStep_ = 0;
  double carry_ = 0;
  std::vector<int16_t> recorded_;
  bool dirty_ = false;
};

std::shared_ptr<AudioOutputQueue> AudioOutputQueue::create(int sampleRate, BufferCallback callback,
                                                           AudioOutputTarget target) {
  auto queue = std::make_shared<AudioOutputQueue>(Passkey{}, sampleRate, std::move(callback), std::move(target));
  queue->shared_->owner = queue;
  return queue;
}

AudioOutputQueue::AudioOutputQueue(Passkey, int sampleRate, BufferCallback callback, AudioOutputTarget target)
    : sampleRate_(std::clamp(sampleRate, 1000, 192000)), callback_(std::move(callback)),
      shared_(std::make_shared<Shared>()) {
  switch (target.kind) {
    case AudioOutputTarget::Kind::File: toFile_ = true; break;
    case AudioOutputTarget::Kind::Device: toFile_ = false; break;
    case AudioOutputTarget::Kind::Automatic: toFile_ = !SDLAudioSystem::hasOutputDevice(); break;
  }
  if (toFile_) filePath_ = target.file.empty() ? Sandbox::temporaryDirectory() / "audio-output.wav" : target.file;
}

AudioOutputQueue::~AudioOutputQueue() {
  device_.reset();  // waits for the device's thread to leave the shared buffers
  file_.reset();    // writes the file
}

uint64_t AudioOutputQueue::enqueueBuffer(std::span<const int16_t> samples) {
  const uint64_t number = nextNumber_++;
  std::lock_guard lock(shared_->mutex);
  if (samples.empty()) {
    // An empty buffer has nothing to pull, so it is finished at once and may be reported ahead of
    // buffers queued before it.
    shared_->finished.push_back(number);
    shared_->postDelivery();
  } else {
    shared_->buffers.push_back({number, std::vector<int16_t>(samples.begin(), samples.end()), 0});
  }
  return number;
}

size_t AudioOutputQueue::queuedBufferCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->buffers.size();
}

Status AudioOutputQueue::start() {
  if (toFile_ && !file_) {
    file_ = std::make_unique<FileOutput>(shared_, filePath_, sampleRate_);
  } else if (!toFile_ && !device_) {
    auto device = std::make_unique<DeviceOutput>(shared_);
    if (Status opened = device->open(sampleRate_); !opened.ok()) return opened;
    device_ = std::move(device);
  }
  // Only a fresh start empties the recording; going on after pause() adds to it.
  if (toFile_ && !running_) file_->restart();
  running_ = true;
  paused_ = false;
  stopping_ = false;
  if (device_) device_->setPlaying(true);
  if (file_) file_->setPlaying(true);
  return {};
}

void AudioOutputQueue::pause() {
  if (!running_) return;
  paused_ = true;
  if (device_) device_->setPlaying(false);
  if (file_) file_->setPlaying(false);
}

void AudioOutputQueue::stop(bool immediate) {
  if (!running_) return;
  if (!immediate && queuedBufferCount() > 0) {
    // start() clears stopping_, so the flag has to be set after it.
    if (paused_) (void)start();  // a held queue resumes to play out
    stopping_ = true;            // finishStopping() once the queue has played out
    return;
  }
  {
    std::lock_guard lock(shared_->mutex);
    // These buffers are dropped without being added to finished, so the callback does not hear of
    // them.
    shared_->buffers.clear();
  }
  finishStopping();
}

void AudioOutputQueue::finishStopping() {
  stopping_ = false;
  running_ = false;
  paused_ = false;
  if (device_) device_->setPlaying(false);
  if (file_) {
    // setPlaying(false) takes a last step, so it must come before flush() for those samples to be
    // in the file.
    file_->setPlaying(false);
    file_->flush();
  }
}

double AudioOutputQueue::volume() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->volume;
}

void AudioOutputQueue::setVolume(double volume) {
  std::lock_guard lock(shared_->mutex);
  // A clamp alone would pass NaN through; NaN and the infinities give full volume instead. 2.5
  // becomes 1 and -1 becomes 0.
  shared_->volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
}

void AudioOutputQueue::deliverFinished() {
  std::vector<uint64_t> finished;
  bool empty = false;
  {
    std::lock_guard lock(shared_->mutex);
    finished.swap(shared_->finished);
    // Cleared together with the swap: a buffer finishing during the callbacks below then posts a
    // delivery of its own.
    shared_->deliveryPosted = false;
    empty = shared_->buffers.empty();
  }
  auto self = shared_from_this();  // a callback may let go of the queue
  // Called without the lock, because a callback that refills the queue takes it in
  // enqueueBuffer().
  for (uint64_t number : finished) {
    if (callback_) callback_(*this, number);
  }
  // The flag tells that no buffer was left when this batch was taken; the second look catches
  // buffers a callback has just queued, which play out before the queue stops.
  if (stopping_ && empty && queuedBufferCount() == 0) finishStopping();
}

}  // namespace platform
