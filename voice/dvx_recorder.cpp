/*
 * Records audio through an input queue and passes each block to a delegate. The calls go in order:
 * initRecorderWithSampleRate fixes the format, startRecording builds and starts the queue,
 * handleBuffer delivers blocks, and stopRecording or releaseRecorder takes the queue down. The
 * queue and its buffers are built anew for each recording, while the format stays. One shared
 * instance is kept behind a mutex that guards only the pointer, not the recorder's fields.
 */
#include "voice/dvx_recorder.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DVXRecorder>& instance() {
  static std::shared_ptr<DVXRecorder> recorder;
  return recorder;
}

}  // namespace

std::shared_ptr<DVXRecorder> DVXRecorder::sharedInstance() {
  std::lock_guard lock(instanceMutex());
  if (!instance()) instance() = std::make_shared<DVXRecorder>();
  return instance();
}

// Unlike sharedInstance it creates nothing and may return null.
std::shared_ptr<DVXRecorder> DVXRecorder::activeInstance() {
  std::lock_guard lock(instanceMutex());
  return instance();
}

void DVXRecorder::releaseSharedInstance() {
  std::shared_ptr<DVXRecorder> released;
  {
    std::lock_guard lock(instanceMutex());
    // Moved out under the mutex but stopped after it is let go, so stopping the queue does not
    // hold up other callers. Whoever still holds the old recorder keeps it, stopped; the next
    // sharedInstance() makes a new one.
    released = std::move(instance());
  }
  if (released) released->releaseRecorder();
}

bool DVXRecorder::initRecorderWithSampleRate(float sampleRate) {
  // A second call keeps the first rate, whatever it asks for.
  if (hasInit_) return true;
  // Rates other than these two fall back: 44100 becomes 16000.
  sampleRate_ = (sampleRate == 8000.0f || sampleRate == 16000.0f) ? sampleRate : 16000.0f;
  setupAudioFormat();
  hasInit_ = true;
  return true;
}

void DVXRecorder::setupAudioFormat() {
  recordState_.dataFormat = DVXStreamDescription{};
  recordState_.dataFormat.sampleRate = sampleRate_;
}

// Returns 0 or an error code. A failure can leave a queue and some buffers behind, which
// startRecording then disposes of.
int DVXRecorder::initAudioQueue() {
  const DVXStreamDescription& format = recordState_.dataFormat;
  // 0.1 s of audio per buffer, within the queue's limit.
  const double bytes = std::max<uint32_t>(format.bytesPerPacket, 1) * format.sampleRate * 0.1;
  // At 16000 Hz and 2 bytes per packet this is 3200 bytes, unless the limit is lower.
  recordState_.bufferByteSize = static_cast<uint32_t>(std::min<double>(bytes, kMaximumBufferBytes));
  const int samplesPerBuffer = static_cast<int>(recordState_.bufferByteSize / format.bytesPerFrame);
  // The recorder owns the queue, so a strong pointer in the callback would keep both alive for
  // ever. The recorder must itself be held by a shared_ptr, or the callback finds nothing to lock.
  std::weak_ptr<DVXRecorder> weak = weak_from_this();
  recordState_.queue = platform::AudioInputQueue::create(
      static_cast<int>(format.sampleRate), samplesPerBuffer,
      [weak](platform::AudioInputQueue&, std::span<const int16_t> samples) {
        if (auto recorder = weak.lock()) recorder->handleBuffer(samples);
      },
      source_);
  if (!recordState_.queue) return DVXRecorderErrorNewQueue;
  recordState_.enqueued.clear();
  for (int i = 0; i < DVXRecordState::kBufferCount; ++i) {
    try {
      recordState_.buffers[static_cast<size_t>(i)].assign(recordState_.bufferByteSize, 0);
    } catch (const std::bad_alloc&) {
      return DVXRecorderErrorAllocateBuffer;
    }
    if (recordState_.bufferByteSize == 0) return DVXRecorderErrorEnqueueBuffer;
    recordState_.enqueued.push_back(i);
  }
  return 0;
}

bool DVXRecorder::startRecording() {
  if (!hasInit_) return false;
  if (isRunning_) return true;
  int failure = initAudioQueue();
  if (failure == 0 && !recordState_.queue->start().ok()) failure = DVXRecorderErrorStartQueue;
  if (failure != 0) {
    disposeQueue();
    reportError(failure);
    return false;
  }
  // The delegate hears of the start before any data: handleBuffer drops blocks until the recording
  // flag is set below.
  if (delegate_) delegate_->recorderBeginRecording();
  recordState_.currentPacket = 0;
  recordState_.recording = true;
  isRunning_ = true;
  return true;
}

// Uses the buffers in turn: the front one is taken out, filled and put back at the end. At most
// one buffer's worth of a block is copied, and a short block is delivered at its own length.
void DVXRecorder::handleBuffer(std::span<const int16_t> samples) {
  if (!recordState_.recording || samples.empty() || recordState_.enqueued.empty()) return;
  const int index = recordState_.enqueued.front();
  recordState_.enqueued.pop_front();
  platform::Data& buffer = recordState_.buffers[static_cast<size_t>(index)];
  const size_t bytes = std::min<size_t>(samples.size_bytes(), recordState_.bufferByteSize);
  std::memcpy(buffer.data(), samples.data(), bytes);
  const platform::Data delivered(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
  if (delegate_) delegate_->recorderRecording(delivered);
  recordState_.currentPacket += static_cast<int64_t>(bytes / recordState_.dataFormat.bytesPerPacket);
  recordState_.enqueued.push_back(index);
}

void DVXRecorder::stopRecording() {
  if (!isRunning_) return;
  isRunning_ = false;
  reallyStopRecording();
  if (delegate_) delegate_->recorderFinishRecording();
}

// Stops without telling the delegate, unlike stopRecording. The format stays set, so recording can
// start again.
void DVXRecorder::releaseRecorder() {
  if (!hasInit_ || !isRunning_) return;
  isRunning_ = false;
  reallyStopRecording();
}

void DVXRecorder::reallyStopRecording() {
  // Cleared first, so that blocks arriving while the queue stops are ignored.
  recordState_.recording = false;
  disposeQueue();
}

// Keeps the queue and its buffers and leaves isRunning_ set, so a later stopRecording still
// disposes of them.
void DVXRecorder::reallyPauseRecording() {
  if (recordState_.queue) recordState_.queue->stop();
  recordState_.recording = false;
  if (delegate_) delegate_->recorderFinishRecording();
}

void DVXRecorder::disposeQueue() {
  if (recordState_.queue) recordState_.queue->stop();
  recordState_.queue.reset();
  // Swapping with an empty Data gives the memory back, where clear() would keep the capacity.
  for (platform::Data& buffer : recordState_.buffers) platform::Data().swap(buffer);
  recordState_.enqueued.clear();
}

void DVXRecorder::reportError(int code) {
  if (delegate_) delegate_->recorderHasError(platform::Error{std::string(kRecorderErrorDomain), code, {}, {}});
}
