/*
 * Collects 16-bit mono samples from an SDL capture device or a WAV file and hands them to a
 * callback on the main loop. The capture thread appends to Shared::pending and posts one delivery;
 * deliverCaptured() cuts whole buffers from it and calls back without the lock. A file source has
 * no thread: a repeating timer calls deliverFromFile(), which stops the queue after the last
 * sample. Sources are made on the first start() and kept across stop().
 */
#include "platform/audio/audio_input_queue.hpp"

#include "platform/sdl/sdl_library.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/sdl_audio_system.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"

namespace platform {
namespace {
inline constexpr std::string_view kInputErrorDomain = "AudioInputQueue";
Error inputError(int code, std::string description) {
  return Error{std::string(kInputErrorDomain), code, std::move(description), Value()};
}
}  // namespace

// Captured samples on their way from the capture thread to the main loop.
struct AudioInputQueue::Shared {
  std::mutex mutex;
  // Used under the mutex. Samples short of a whole buffer stay here for the next delivery.
  std::vector<int16_t> pending;
  // True from the posting of a delivery until deliverCaptured() begins, so captures in between
  // share one delivery.
  bool deliveryPosted = false;
  std::weak_ptr<AudioInputQueue> owner;
};

class AudioInputQueue::DeviceInput {
 public:
  explicit DeviceInput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~DeviceInput() {
    if (device_ != 0) SDLLibrary::opened().CloseAudioDevice(device_);
  }
  Status open(int sampleRate) {
    if (!SDLAudioSystem::hasCaptureDevice()) return inputError(1, "no capture device");
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &DeviceInput::capture;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The final 0 allows no changes to the request: SDL converts from what the hardware gives, so
    // the callback gets mono 16-bit samples at this rate. The device opens paused until
    // setCapturing(true).
    device_ = SDLLibrary::opened().OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) return inputError(2, SDLLibrary::opened().GetError());
    return {};
  }
  void setCapturing(bool capturing) { SDLLibrary::opened().PauseAudioDevice(device_, capturing ? 0 : 1); }

 private:
  static void capture(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<DeviceInput*>(userdata);
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    std::lock_guard lock(self->shared_->mutex);
    auto& pending = self->shared_->pending;
    // The length counts bytes, two to a sample: 1024 bytes are 512 samples.
    pending.insert(pending.end(), samples, samples + length / 2);
    if (!self->shared_->deliveryPosted) {
      self->shared_->deliveryPosted = true;
      RunLoop::main().perform([weak = self->shared_->owner] {
        if (auto queue = weak.lock()) queue->deliverCaptured();
      });
    }
  }
  std::shared_ptr<Shared> shared_;
  SDL_AudioDeviceID device_ = 0;
};

class AudioInputQueue::FileInput {
 public:
  explicit FileInput(std::vector<int16_t> samples) : samples_(std::move(samples)) {}
  ~FileInput() { stopTimer(); }
  void startTimer(double intervalSeconds, std::function<void()> tick) {
    stopTimer();
    timer_ = Timer::scheduledTimer(intervalSeconds, true, [tick = std::move(tick)](Timer&) { tick(); });
  }
  void stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
  }
  // Returns a view into samples_, which does not change after construction. With 1000 samples and
  // a count of 400 the calls give 400, 400, 200 and then none; position_ never passes the size, so
  // the subtraction cannot wrap.
  std::span<const int16_t> next(size_t count) {
    const size_t take = std::min(count, samples_.size() - position_);
    std::span<const int16_t> out(samples_.data() + position_, take);
    position_ += take;
    return out;
  }
  bool atEnd() const { return position_ >= samples_.size(); }
  void rewind() { position_ = 0; }

 private:
  std::vector<int16_t> samples_;
  size_t position_ = 0;
  std::shared_ptr<Timer> timer_;
};

std::shared_ptr<AudioInputQueue> AudioInputQueue::create(int sampleRate, int samplesPerBuffer, BufferCallback callback,
                                                         AudioInputSource source) {
  auto queue = std::make_shared<AudioInputQueue>(Passkey{}, sampleRate, samplesPerBuffer, std::move(callback),
                                                 std::move(source));
  // Set here because a weak reference to the queue cannot be had inside its constructor.
  queue->shared_->owner = queue;
  return queue;
}

// The lower bounds matter: a rate of 0 would divide by zero in start(), and a buffer size of 0
// would keep the loop in deliverCaptured() from ending.
AudioInputQueue::AudioInputQueue(Passkey, int sampleRate, int samplesPerBuffer, BufferCallback callback,
                                 AudioInputSource source)
    : sampleRate_(std::clamp(sampleRate, 1000, 192000)), samplesPerBuffer_(std::clamp(samplesPerBuffer, 1, 1 << 20)),
      callback_(std::move(callback)), source_(std::move(source)), shared_(std::make_shared<Shared>()) {}

AudioInputQueue::~AudioInputQueue() {
  device_.reset();
  file_.reset();
}

Status AudioInputQueue::start() {
  if (running_) return {};
  if (source_.kind == AudioInputSource::Kind::File) {
    if (!file_) {
      auto audio = readWavFile(source_.file);
      if (!audio.ok()) return audio.error();
      if (audio->sampleRate != sampleRate_) {
        return inputError(3, "the file has " + std::to_string(audio->sampleRate) + " samples a second, not " +
                                 std::to_string(sampleRate_));
      }
      file_ = std::make_unique<FileInput>(mixToMono(*audio));
    }
    // The file is read once; a start after stop() goes on from where it stopped, and one after the
    // end begins again.
    if (file_->atEnd()) file_->rewind();
    std::weak_ptr<AudioInputQueue> weak = weak_from_this();
    file_->startTimer(static_cast<double>(samplesPerBuffer_) / sampleRate_, [weak] {
      if (auto queue = weak.lock()) queue->deliverFromFile();
    });
  } else {
    if (!device_) {
      auto device = std::make_unique<DeviceInput>(shared_);
      if (Status opened = device->open(sampleRate_); !opened.ok()) return opened;
      device_ = std::move(device);
    }
    device_->setCapturing(true);
  }
  running_ = true;
  return {};
}

void AudioInputQueue::stop() {
  if (!running_) return;
  running_ = false;
  if (device_) device_->setCapturing(false);
  if (file_) file_->stopTimer();
  std::lock_guard lock(shared_->mutex);
  // A delivery already posted still runs and clears deliveryPosted itself, so the flag is left
  // alone here.
  shared_->pending.clear();
}

void AudioInputQueue::deliverCaptured() {
  std::vector<std::vector<int16_t>> buffers;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->deliveryPosted = false;
    auto& pending = shared_->pending;
    const size_t per = static_cast<size_t>(samplesPerBuffer_);
    size_t at = 0;
    // With 1000 pending samples and buffers of 400, two are cut and 200 samples remain.
    for (; pending.size() - at >= per; at += per) buffers.emplace_back(pending.begin() + at, pending.begin() + at + per);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
  auto self = shared_from_this();
  // The lock is free here, since a callback may call stop(), which takes it. running_ is checked
  // each time so that the buffers after such a stop are dropped.
  for (const auto& buffer : buffers) {
    if (!running_) return;
    if (callback_) callback_(*this, buffer);
  }
}

void AudioInputQueue::deliverFromFile() {
  if (!running_ || !file_) return;
  auto self = shared_from_this();
  const auto buffer = file_->next(static_cast<size_t>(samplesPerBuffer_));
  if (!buffer.empty() && callback_) callback_(*this, buffer);
  // The callback may have stopped the queue, and then the end is not reported. stop() comes first
  // so that the end callback can start the queue again from the beginning.
  if (running_ && file_->atEnd()) {
    stop();
    if (endCallback_) endCallback_(*this);
  }
}

}  // namespace platform
