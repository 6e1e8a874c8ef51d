/*
 * Joins the recorder and the recognizer into one voice input driven by a state. Initialising takes
 * it to ready, the recorder's begin and finish callbacks move it on to recording and recognising,
 * and a result, cancel or recognizer error brings it back to ready. Recorded buffers pass through
 * recorderRecording to the recognizer and the listener. The context flags, cleared by start,
 * record why an utterance ends, and the callbacks read them to choose the next state.
 */
#include "voice/kx_voice_input.hpp"

#include <cstdlib>

#include "voice/microphone_source.hpp"

namespace {

struct InputSingleton {
  std::mutex mutex;
  std::shared_ptr<KXVoiceInput> instance;
};

InputSingleton& inputSingleton() {
  static InputSingleton* shared = new InputSingleton;
  return *shared;
}

}  // namespace

std::shared_ptr<KXVoiceInput> KXVoiceInput::sharedInstance() {
  std::lock_guard lock(inputSingleton().mutex);
  if (!inputSingleton().instance) inputSingleton().instance = std::make_shared<KXVoiceInput>();
  return inputSingleton().instance;
}

std::shared_ptr<KXVoiceInput> KXVoiceInput::activeInstance() {
  std::lock_guard lock(inputSingleton().mutex);
  return inputSingleton().instance;
}

void KXVoiceInput::releaseSharedInstance() {
  std::shared_ptr<KXVoiceInput> released;
  {
    // The mutex covers only the move, so the release below, which reaches into other objects, runs
    // without it.
    std::lock_guard lock(inputSingleton().mutex);
    released = std::move(inputSingleton().instance);
  }
  if (!released) return;
  // Must come before the two singletons are released: it finds them through activeInstance, which
  // returns null afterwards, and their own release would be skipped.
  released->releaseVoiceInput();
  released->setDelegate(nullptr);
  DVXRecorder::releaseSharedInstance();
  DVXVoiceRecognizer::releaseSharedInstance();
}

KXVoiceInput::~KXVoiceInput() = default;

// ---- the state machine ----

void KXVoiceInput::moveToNextState() {
  const int state = mEngineState.load();
  mPrevEngineState = state;
  // Recognising is the last step: a call made there keeps the state but still notifies the
  // listener. Returns to ready or to not initialised are assigned directly elsewhere and are not
  // announced.
  if (state < KXVoiceInputRecognising) mEngineState = state + 1;
  notifyStateChanged();
}

void KXVoiceInput::notifyStateChanged() {
  if (auto listener = delegate()) listener->onVoiceInputStateChangedFromStateToState(mPrevEngineState, mEngineState);
}

void KXVoiceInput::reportError(int code) {
  if (auto listener = delegate()) listener->onVoiceInputError(code);
}

bool KXVoiceInput::initVoiceInputWithSilentTime(int64_t silentTimeMicros, int64_t timeoutMicros) {
  mContextFlag = 0;
  const auto recognizer = DVXVoiceRecognizer::sharedInstance();
  // Set before the recognizer is initialised, as its connection copies them when made. An unset
  // value leaves the recognizer's own default in place.
  if (auto url = postUrl()) recognizer->setPostUrl(*url);
  if (auto text = source()) recognizer->setSource(*text);
  if (auto text = secret()) recognizer->setSecret(*text);
  if (mEngineState != KXVoiceInputNotInitialised) return false;
  mRecorderReady = mRecognizerReady = false;
  // Checked before the first state step, so this failure has no state to undo. The later ones put
  // the state back, so that initialising can be tried again.
  if (!DVXVoiceRecognizer::isNetworkAvailable()) {
    setFlag(KXFlagNoNetwork);
    reportError(KXVoiceInputErrorNoNetwork);
    return false;
  }
  moveToNextState();
  recognizer->setDelegate(weak_from_this());
  recognizer->setKxNumber(0);
  if (!recognizer->initRecognizerWithSampleRate(kSampleRate, silentTimeMicros, timeoutMicros)) {
    setFlag(KXFlagRecognizerInitFailed);
    mEngineState = KXVoiceInputNotInitialised;
    reportError(KXVoiceInputErrorRecognizer);
    return false;
  }
  mRecognizerReady = true;
  const auto recorder = DVXRecorder::sharedInstance();
  // The recorder retains its delegate, while the recognizer above gets only a weak reference.
  recorder->setDelegate(shared_from_this());
  recorder->setInputSource(microphoneSource());
  if (!recorder->initRecorderWithSampleRate(kSampleRate)) {
    recognizer->releaseRecognizer();
    mRecognizerReady = false;
    mEngineState = KXVoiceInputNotInitialised;
    reportError(KXVoiceInputErrorRecorder);
    return false;
  }
  mRecorderReady = true;
  moveToNextState();
  return true;
}

void KXVoiceInput::releaseVoiceInput() {
  if (mEngineState == KXVoiceInputNotInitialised) return;
  if (mRecorderReady) {
    // activeInstance rather than sharedInstance, which would create a recorder merely to release
    // it.
    if (auto recorder = DVXRecorder::activeInstance()) recorder->releaseRecorder();
  }
  if (mRecognizerReady) {
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->releaseRecognizer();
  }
  mEngineState = KXVoiceInputNotInitialised;
  mRecorderReady = mRecognizerReady = false;
}

bool KXVoiceInput::start() {
  if (mEngineState != KXVoiceInputReady) return false;
  // Flags of the last utterance must go first: a cancel left standing would make recorderRecording
  // throw away every new buffer. The state is not changed here but in recorderBeginRecording.
  mContextFlag = 0;
  if (!DVXRecorder::sharedInstance()->startRecording()) {
    reportError(KXVoiceInputErrorRecorder);
    return false;
  }
  if (!DVXVoiceRecognizer::sharedInstance()->startRecognizerSession()) {
    reportError(KXVoiceInputErrorRecognizer);
    return false;
  }
  return true;
}

void KXVoiceInput::stop() {
  setFlag(KXFlagStop);
  if (mEngineState == KXVoiceInputRecording) DVXRecorder::sharedInstance()->stopRecording();
}

void KXVoiceInput::cancel() {
  // Set before the recorder is stopped, so that late buffers are dropped and
  // recorderFinishRecording goes back to ready instead of on to recognising. While recognising, no
  // finish callback is due, so the state is set here.
  setFlag(KXFlagCancel);
  if (mEngineState == KXVoiceInputRecognising) {
    DVXVoiceRecognizer::sharedInstance()->cancelRecognizerSession();
    mEngineState = KXVoiceInputReady;
  } else if (mEngineState == KXVoiceInputRecording) {
    DVXRecorder::sharedInstance()->stopRecording();
    DVXVoiceRecognizer::sharedInstance()->cancelRecognizerSession();
  }
}

void KXVoiceInput::reportUserSelection(const std::string& text) {
  if (!text.empty()) DVXVoiceRecognizer::sharedInstance()->reportUserSelection(text);
}

// ---- the recorder ----

void KXVoiceInput::recorderBeginRecording() { moveToNextState(); }

void KXVoiceInput::recorderRecording(const platform::Data& buffer) {
  if (hasFlag(KXFlagRecognizerError | KXFlagCancel | KXFlagSpeechEnd)) return;
  // After a stop the remaining buffers still reach the listener but no longer the recognizer.
  if (!hasFlag(KXFlagStop)) {
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->sendRecognizerData(buffer);
  }
  // A buffer in which the detector found the end still reaches the listener; the next ones do not.
  if (auto listener = delegate()) {
    listener->onVoiceInputVoiceData(buffer);
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(buffer.data()), buffer.size() / 2);
    listener->onVoiceInputVolumn(calculateVolumn(samples));
  }
}

void KXVoiceInput::recorderFinishRecording() {
  if (mEngineState != KXVoiceInputRecording) return;
  const bool cancelled = hasFlag(KXFlagCancel);
  const bool failed = hasFlag(KXFlagRecognizerError);
  if (failed) {
    // The recognizer failed while recording: ready again, so that a retry can start.
    mEngineState = KXVoiceInputReady;
  } else if (cancelled) {
    mEngineState = KXVoiceInputReady;
  } else {
    // The step comes before finishRecognizerData: a result may arrive on a sending thread soon
    // after it and set ready, and a step made after that would move the state on from ready.
    moveToNextState();
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->finishRecognizerData();
  }
}

void KXVoiceInput::recorderHasError(const platform::Error&) {
  setFlag(KXFlagRecorderError);
  if (mEngineState == KXVoiceInputRecording) {
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->cancelRecognizerSession();
  }
  reportError(KXVoiceInputErrorRecorder);
}

// ---- the recognizer ----

void KXVoiceInput::voiceRecognizerHasError(const platform::Error&) {
  // Lets one error per utterance through. The flag is also what recorderFinishRecording reads to
  // return to ready once the recorder below has stopped. Cancelling from here is possible because
  // the recognizer calls after releasing its lock.
  if (!setFlagOnce(KXFlagRecognizerError)) return;
  if (mEngineState == KXVoiceInputRecognising) {
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->cancelRecognizerSession();
    mEngineState = KXVoiceInputReady;
  } else if (mEngineState == KXVoiceInputRecording) {
    if (auto recorder = DVXRecorder::activeInstance()) recorder->stopRecording();
    if (auto recognizer = DVXVoiceRecognizer::activeInstance()) recognizer->cancelRecognizerSession();
  }
  reportError(KXVoiceInputErrorRecognizing);
}

void KXVoiceInput::voiceRecognizerResult(const std::string& result) {
  // Set before the listener is told, so that it can call start from within the callback.
  mEngineState = KXVoiceInputReady;
  if (auto listener = delegate()) listener->onVoiceInputResult(candidatesOf(result));
}

void KXVoiceInput::voiceRecognizerDetectNoSpeech() {
  // The detector can report the end more than once, but the listener hears it once per utterance.
  // The recorder is not stopped here; that is left to the listener.
  if (!setFlagOnce(KXFlagSpeechEnd)) return;
  if (auto listener = delegate()) listener->onVoiceInputDetectSilentVoice();
}

// ---- levels and texts ----

int KXVoiceInput::calculateVolumn(std::span<const int16_t> samples) {
  if (samples.empty()) return 0;
  int64_t sum = 0;
  for (const int16_t sample : samples) sum += std::abs(static_cast<int>(sample));
  const int64_t mean = sum / static_cast<int64_t>(samples.size());
  if (mean < 100) return 0;
  if (mean >= 16384) return 30;
  return static_cast<int>(static_cast<double>(mean - 100) / 32667.0 * 6 * 5 + 0.5);
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Only an empty
// result gives no candidates at all.
std::vector<std::string> KXVoiceInput::candidatesOf(const std::string& result) {
  std::vector<std::string> parts;
  if (result.empty()) return parts;
  size_t begin = 0;
  while (true) {
    const size_t comma = result.find(',', begin);
    parts.push_back(result.substr(begin, comma - begin));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return parts;
}

// ---- settings ----

std::shared_ptr<KXVoiceInputDelegate> KXVoiceInput::delegate() const {
  std::lock_guard lock(settingsMutex_);
  return delegate_;
}
void KXVoiceInput::setDelegate(std::shared_ptr<KXVoiceInputDelegate> delegate) {
  // Declared before the lock, so the old listener is let go after the unlock; its destructor could
  // otherwise block by calling back in here.
  std::shared_ptr<KXVoiceInputDelegate> previous;
  std::lock_guard lock(settingsMutex_);
  previous = std::exchange(delegate_, std::move(delegate));
}
std::optional<std::string> KXVoiceInput::source() const {
  std::lock_guard lock(settingsMutex_);
  return source_;
}
void KXVoiceInput::setSource(std::string source) {
  std::lock_guard lock(settingsMutex_);
  source_ = std::move(source);
}
std::optional<std::string> KXVoiceInput::secret() const {
  std::lock_guard lock(settingsMutex_);
  return secret_;
}
void KXVoiceInput::setSecret(std::string secret) {
  std::lock_guard lock(settingsMutex_);
  secret_ = std::move(secret);
}
std::optional<std::string> KXVoiceInput::postUrl() const {
  std::lock_guard lock(settingsMutex_);
  return postUrl_;
}
void KXVoiceInput::setPostUrl(std::string url) {
  std::lock_guard lock(settingsMutex_);
  postUrl_ = std::move(url);
}
