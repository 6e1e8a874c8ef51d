/*
 * Moves recorded audio towards the speech server and brings results, errors and the end of speech
 * back to the delegate. Initialising makes the connection, a session and the detector; starting
 * empties the buffer and starts the session. From then on sendRecognizerData fills the buffer and
 * recognizeSessionRequestVoiceData drains it into the current session. The address, source and
 * secret have to be set before the first initialisation, because the connection takes them when it
 * is made.
 */
#include "voice/dvx_voice_recognizer.hpp"

#include <cstring>

#include "voice/dvx_device_info.hpp"
#include "voice/speech_settings.hpp"

namespace {

struct Singleton {
  std::mutex mutex;
  std::shared_ptr<DVXVoiceRecognizer> instance;
};

Singleton& singleton() {
  static Singleton* shared = new Singleton;  // never destroyed: threads may outlive main
  return *shared;
}

platform::Error recognizerError(int code) {
  return platform::Error{std::string(kRecognizerErrorDomain), code, "speech recognition failed", platform::Value()};
}

}  // namespace

std::shared_ptr<DVXVoiceRecognizer> DVXVoiceRecognizer::sharedInstance() {
  std::lock_guard lock(singleton().mutex);
  if (!singleton().instance) singleton().instance = std::make_shared<DVXVoiceRecognizer>();
  return singleton().instance;
}

std::shared_ptr<DVXVoiceRecognizer> DVXVoiceRecognizer::activeInstance() {
  std::lock_guard lock(singleton().mutex);
  return singleton().instance;
}

// `released` is declared before the lock and so destroyed after it: if this was the last
// reference, the recognizer's destructor, which cancels sessions, runs with the singleton's mutex
// free.
void DVXVoiceRecognizer::releaseSharedInstance() {
  std::shared_ptr<DVXVoiceRecognizer> released;
  std::lock_guard lock(singleton().mutex);
  released = std::move(singleton().instance);
}

bool DVXVoiceRecognizer::isNetworkAvailable() { return getDeviceNetworkType() != "UNKNOWN"; }

DVXVoiceRecognizer::DVXVoiceRecognizer() {
  const SpeechServerAddress server = speechServerAddress();
  secret_ = speechClientSecret();
  serverPort_ = server.port;
  postUrl_ = server.host + "/cloud/cgi-bin/speech_stream";
}

DVXVoiceRecognizer::~DVXVoiceRecognizer() {
  if (mRecognizeConnection) {
    for (const auto& session : mRecognizeConnection->getSessionList()) session->cancel();
  }
  releaseMfeEngine();
}

// Works only if the AfterUnlock is declared before the lock_guard: locals are destroyed in reverse
// order, so the mutex is released first. The calls run in the order they were added, and the
// dropped sessions go after this body, as members.
DVXVoiceRecognizer::AfterUnlock::~AfterUnlock() {
  for (auto& call : calls) call();
}

// ---- the utterance ----

bool DVXVoiceRecognizer::initRecognizerWithSampleRate(float sampleRate, int64_t silentTimeMicros,
                                                      int64_t timeoutMicros) {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  sampleRate_ = sampleRate;
  if (!mRecognizeConnection) {
    mRecognizeConnection = std::make_unique<DVXRecognizeConnection>();
    // Splits at the first slash, which stays with the path: "host/cloud/cgi-bin/speech_stream"
    // gives the domain "host" and the path "/cloud/cgi-bin/speech_stream". A URL without a slash
    // sets neither.
    if (const size_t slash = postUrl_.find('/'); slash != std::string::npos) {
      mRecognizeConnection->setServerDomain(postUrl_.substr(0, slash));
      mRecognizeConnection->setPostUrl(postUrl_.substr(slash));
    }
    mRecognizeConnection->setServerPort(serverPort_);
    mRecognizeConnection->setSource(source_);
    mRecognizeConnection->setSecret(secret_);
  }
  // A connection and session that are still ready are kept as they are; only the detector is made
  // anew, since the two times may have changed.
  if (mRecognizeConnection->isReady() && sessionIsReady()) return initMfeEngine(silentTimeMicros, timeoutMicros);
  if (!mRecognizeConnection->isReady() && !mRecognizeConnection->prepare()) return false;
  if (prepareSession(after) != 0) return false;
  return initMfeEngine(silentTimeMicros, timeoutMicros);
}

void DVXVoiceRecognizer::releaseRecognizer() {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  if (mRecognizeConnection) after.dropped = mRecognizeConnection->cancelAllSessions();
  mCurrentRecognizeSession.reset();
  releaseMfeEngine();
}

// Returns true in every case. A failed connect is told through the delegate instead, by the calls
// prepareSession leaves in `after`.
bool DVXVoiceRecognizer::startRecognizerSession() {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  mVoiceDataFinished = false;
  mIsCanceled = false;
  // Audio left from the previous utterance must go before the session starts, or its first request
  // would send the old samples ahead of the new ones.
  mRecognizeData.clear();
  if (mRecognizeConnection && (sessionIsReady() || prepareSession(after) == 0)) {
    mCurrentRecognizeSession->start();
    startMfeEngine();
  }
  return true;
}

void DVXVoiceRecognizer::sendRecognizerData(platform::ByteView pcm) {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  if (mIsCanceled) return;
  mRecognizeData.insert(mRecognizeData.end(), pcm.begin(), pcm.end());
  sendDataToMfeEngine(pcm, after);
}

void DVXVoiceRecognizer::finishRecognizerData() {
  std::lock_guard lock(mLock);
  if (mIsCanceled) return;
  // Only marks the end. The session learns of it at its next request, after the audio still in the
  // buffer has been handed over, so the last samples are not cut off.
  mVoiceDataFinished = true;
  if (mCurrentRecognizeSession) mCurrentRecognizeSession->awaitAnswer();
  stopMfeEngine();
}

// A second cancel does nothing, and until the next start clears mIsCanceled, new audio, a finish
// and requests for data are all turned away. The detector is stopped but not freed, so the next
// utterance can start it again.
void DVXVoiceRecognizer::cancelRecognizerSession() {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  if (mIsCanceled) return;
  mIsCanceled = true;
  mRecognizeData.clear();
  if (mRecognizeConnection) after.dropped = mRecognizeConnection->cancelAllSessions();
  stopMfeEngine();
}

void DVXVoiceRecognizer::reportUserSelection(const std::string& text) {
  std::lock_guard lock(mLock);
  if (mCurrentRecognizeSession) mCurrentRecognizeSession->reportUserSelection(text);
}

bool DVXVoiceRecognizer::isAnyRecognizerSessionActive() {
  std::lock_guard lock(mLock);
  return mRecognizeConnection && mRecognizeConnection->isAnyRecognizerSessionActive();
}

uint32_t DVXVoiceRecognizer::getUploadTrafficSize() {
  std::lock_guard lock(mLock);
  return mUploadTrafficSize;
}

uint32_t DVXVoiceRecognizer::getDownloadTrafficSize() {
  std::lock_guard lock(mLock);
  return mDownloadTrafficSize;
}

void DVXVoiceRecognizer::enableNoSpeechDetect(bool enable) {
  std::lock_guard lock(mLock);
  mEnableNoSpeechCheck = enable;
}

std::shared_ptr<DVXRecognizeSession> DVXVoiceRecognizer::currentSession() {
  std::lock_guard lock(mLock);
  return mCurrentRecognizeSession;
}

bool DVXVoiceRecognizer::hasDetector() {
  std::lock_guard lock(mLock);
  return mfeHandle_ != nullptr;
}

// ---- sessions (with the lock held) ----

bool DVXVoiceRecognizer::sessionIsReady() const { return mCurrentRecognizeSession && mCurrentRecognizeSession->isReady(); }

// Returns 0 with a ready or freshly connected session in mCurrentRecognizeSession, otherwise the
// error of connect and no current session. mRecognizeConnection must exist.
int DVXVoiceRecognizer::prepareSession(AfterUnlock& after) {
  if (sessionIsReady()) return 0;
  mCurrentRecognizeSession.reset();
  auto session = mRecognizeConnection->createNewSession();
  session->setSampleRate(sampleRate_);
  session->setKXNum(kxNumber_);
  // A weak reference, so that the recognizer and its sessions do not keep each other alive; it
  // needs the recognizer to be owned by a shared_ptr.
  session->setDelegate(weak_from_this());
  const int result = session->connect();
  if (result == 0) {
    // The connection gets the session only once it is connected; a failed one goes to
    // `after.dropped` and was never in the list.
    mRecognizeConnection->addSession(session);
    mCurrentRecognizeSession = std::move(session);
    return 0;
  }
  if (result == DVXHttpErrorConnect) handleError(DVXRecognizerErrorConnect, after);
  if (result == DVXHttpErrorNoReply) handleError(DVXRecognizerErrorStartSession, after);
  after.dropped.push_back(std::move(session));
  return result;
}

// Captures a strong reference, so the listener lives until the call is made after the unlock.
// Without a listener the error is dropped.
void DVXVoiceRecognizer::handleError(int code, AfterUnlock& after) {
  if (auto listener = delegate_.lock()) {
    after.calls.push_back([listener, code] { listener->voiceRecognizerHasError(recognizerError(code)); });
  }
}

void DVXVoiceRecognizer::addTraffic(const DVXRecognizeSession& session) {
  mUploadTrafficSize += session.getUploadTrafficSize();
  mDownloadTrafficSize += session.getDownloadTrafficSize();
}

void DVXVoiceRecognizer::recognizeSessionRequestVoiceData(DVXRecognizeSession& session) {
  std::lock_guard lock(mLock);
  // Sessions are compared by address: one that is no longer current gets no audio, and the buffer
  // stays untouched for the session that is.
  if (mIsCanceled || mCurrentRecognizeSession.get() != &session) return;
  session.appendRecognizeData(mRecognizeData);
  // Comes after the append so that the end follows the last audio. It is also reached with an
  // empty buffer, which is how a session learns of the end when nothing new was recorded.
  if (mVoiceDataFinished) session.finishRecognizeData();
  mRecognizeData.clear();
}

void DVXVoiceRecognizer::recognizeSessionCompleted(DVXRecognizeSession& session) {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  addTraffic(session);
  // The current session stays in the connection after its result, so reportUserSelection can still
  // reach it. An older one is closed and taken out, and its result is not passed on.
  if (mCurrentRecognizeSession.get() == &session) {
    if (auto listener = delegate_.lock()) {
      after.calls.push_back([listener, result = session.getRecognizeResult()] { listener->voiceRecognizerResult(result); });
    }
    return;
  }
  session.close();
  if (auto removed = mRecognizeConnection->removeSession(session)) after.dropped.push_back(std::move(removed));
}

void DVXVoiceRecognizer::recognizeSessionCanceled(DVXRecognizeSession& session) {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  addTraffic(session);
  if (mCurrentRecognizeSession.get() == &session) return;
  session.close();
  if (auto removed = mRecognizeConnection->removeSession(session)) after.dropped.push_back(std::move(removed));
}

void DVXVoiceRecognizer::recognizeSessionDataTransferError(DVXRecognizeSession& session) {
  AfterUnlock after;
  std::lock_guard lock(mLock);
  addTraffic(session);
  if (mRecognizeConnection) {
    if (auto removed = mRecognizeConnection->removeSession(session)) after.dropped.push_back(std::move(removed));
  }
  if (mCurrentRecognizeSession.get() != &session) return;
  // Emptying the current session makes the next start prepare a new one. An error of an older
  // session stops above and is not reported, as it does not concern the utterance in progress.
  after.dropped.push_back(std::move(mCurrentRecognizeSession));
  handleError(DVXRecognizerErrorTransfer, after);
}

// ---- the end-of-speech detector (with the lock held) ----

bool DVXVoiceRecognizer::initMfeEngine(int64_t silentTimeMicros, int64_t timeoutMicros) {
  // With detection off there is nothing to make, which counts as success. Otherwise an earlier
  // detector is freed first, because mfe_create overwrites the handle.
  if (!mEnableNoSpeechCheck) return true;
  releaseMfeEngine();
  return mfe_create(16000, silentTimeMicros, timeoutMicros, &mfeHandle_) == 0;
}

void DVXVoiceRecognizer::releaseMfeEngine() {
  if (!mfeHandle_) return;
  mfe_stop(mfeHandle_);
  mfe_reset(mfeHandle_);
  mfe_free(mfeHandle_);
  // Clearing the handle makes a further release a no-op, which the destructor relies on after
  // releaseRecognizer.
  mfeHandle_ = nullptr;
}

void DVXVoiceRecognizer::startMfeEngine() {
  if (mEnableNoSpeechCheck && mfeHandle_) mfe_start(mfeHandle_);
}

void DVXVoiceRecognizer::stopMfeEngine() {
  if (mEnableNoSpeechCheck && mfeHandle_) mfe_stop(mfeHandle_);
}

void DVXVoiceRecognizer::sendDataToMfeEngine(platform::ByteView pcm, AfterUnlock& after) {
  if (!mEnableNoSpeechCheck || !mfeHandle_ || pcm.size() < 2) return;
  // Copied into int16_t storage because a byte view promises no alignment. An odd last byte is
  // left out: 3,201 bytes give 1,600 samples.
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  const VADResult* events = nullptr;
  const int count = mfe_process(mfeHandle_, samples.data(), static_cast<int>(samples.size()), &events);
  const auto listener = delegate_.lock();
  for (int i = 0; i < count && listener; ++i) {
    // Queued rather than called, because the listener may call back into the recognizer, and mLock
    // cannot be taken twice by one thread.
    if (events[i].code == kMfeEventEnd) after.calls.push_back([listener] { listener->voiceRecognizerDetectNoSpeech(); });
  }
}

// ---- settings ----

std::shared_ptr<DVXVoiceRecognizerDelegate> DVXVoiceRecognizer::delegate() const {
  std::lock_guard lock(mLock);
  return delegate_.lock();
}
// Held weakly: the owner has to keep the listener alive, and once it is gone, results and errors
// are dropped silently.
void DVXVoiceRecognizer::setDelegate(std::weak_ptr<DVXVoiceRecognizerDelegate> delegate) {
  std::lock_guard lock(mLock);
  delegate_ = std::move(delegate);
}
std::string DVXVoiceRecognizer::source() const {
  std::lock_guard lock(mLock);
  return source_;
}
void DVXVoiceRecognizer::setSource(std::string source) {
  std::lock_guard lock(mLock);
  source_ = std::move(source);
}
std::string DVXVoiceRecognizer::secret() const {
  std::lock_guard lock(mLock);
  return secret_;
}
void DVXVoiceRecognizer::setSecret(std::string secret) {
  std::lock_guard lock(mLock);
  secret_ = std::move(secret);
}
std::string DVXVoiceRecognizer::postUrl() const {
  std::lock_guard lock(mLock);
  return postUrl_;
}
void DVXVoiceRecognizer::setPostUrl(std::string url) {
  std::lock_guard lock(mLock);
  postUrl_ = std::move(url);
}
uint64_t DVXVoiceRecognizer::kxNumber() const {
  std::lock_guard lock(mLock);
  return kxNumber_;
}
void DVXVoiceRecognizer::setKxNumber(uint64_t number) {
  std::lock_guard lock(mLock);
  kxNumber_ = number;
}
void DVXVoiceRecognizer::setServerPort(uint32_t port) {
  std::lock_guard lock(mLock);
  serverPort_ = port;
}
