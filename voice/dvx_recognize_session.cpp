/*
 * Runs one speech exchange with the server on a detached thread while the owner feeds PCM from
 * outside. start() clears the old run and launches sendPacketThread, which connects if needed,
 * cuts the queue into chunks, encodes and sends them, and leaves through endRun. Cancels and
 * protocol errors only set flags and the state; the loop sees them at its next turn, and endRun
 * turns the state into one delegate call. Data has to be appended after start(), because start()
 * empties the queue.
 */
#include "voice/dvx_recognize_session.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "voice/dvx_recognize_connection.hpp"
#include "voice/voice_encoder.hpp"

namespace {

std::atomic<int>& threadCount() {
  static std::atomic<int> count = 0;
  return count;
}

double now() { return platform::Clock::current()->monotonicTime(); }

// Runs `body` on a detached thread counted in runningThreads(); the body holds its session.
void runDetached(std::function<void()> body) {
  // Counted before the thread exists, so runningThreads() includes it as soon as the launching
  // call returns.
  ++threadCount();
  std::thread([body = std::move(body)] {
    body();
    --threadCount();
  }).detach();
}

}  // namespace

int DVXRecognizeSession::runningThreads() { return threadCount().load(); }

// Empty source, secret and post URL are skipped, so the protocol object keeps the values it was
// made with. The delegate is set last because it needs the finished shared pointer.
std::shared_ptr<DVXRecognizeSession> DVXRecognizeSession::initWithSessionId(int sessionId,
                                                                          const DVXRecognizeConnection& connection) {
  auto session = std::make_shared<DVXRecognizeSession>(Passkey{}, sessionId);
  DVXHttpProtocol& protocol = *session->mHttpProtocol;
  protocol.setServerDomain(connection.serverDomain());
  protocol.setServerIP(connection.serverIP());
  protocol.setServerPort(connection.serverPort());
  if (!connection.source().empty()) protocol.setSource(connection.source());
  if (!connection.secret().empty()) protocol.setSecret(connection.secret());
  if (!connection.postUrl().empty()) protocol.setPostUrl(connection.postUrl());
  protocol.setHttpDelegate(session);
  return session;
}

DVXRecognizeSession::DVXRecognizeSession(Passkey, int sessionId)
    : mSessionId(sessionId), mHttpProtocol(std::make_unique<DVXHttpProtocol>()) {}

DVXRecognizeSession::~DVXRecognizeSession() {
  // The threads hold the session, so none runs any more: closing the socket is all that is left.
  mHttpProtocol->releaseNetworkEnv();
}

// ---- connection ----

int DVXRecognizeSession::connect() {
  // A session that is still connected skips the exchanges, which is how a second utterance reuses
  // the socket.
  if (isConnected()) return 0;
  // The exchanges run without the lock, so a cancel from another thread is not held up by them.
  const int result = mHttpProtocol->prepareNetworkEnv();
  std::lock_guard lock(mLock);
  if (result != 0) {
    mSessionState = DVXSessionClosed;
    // Only this failure releases the network here; after the others the protocol stays as
    // prepareNetworkEnv left it.
    if (result == DVXHttpErrorNoReply) mHttpProtocol->releaseNetworkEnv();
    return result;
  }
  mConnected = true;
  mLastValidTime = now();
  mSessionState = DVXSessionReady;
  return 0;
}

// Does nothing while the state is sending or cancelling, because the sending thread is then still
// using the protocol's socket. The result is 0 either way.
int DVXRecognizeSession::disConnect() {
  std::lock_guard lock(mLock);
  if (mConnected && mSessionState != DVXSessionSending && mSessionState != DVXSessionCancelling) {
    mHttpProtocol->releaseNetworkEnv();
    mConnected = false;
  }
  return 0;
}

void DVXRecognizeSession::close() {
  std::lock_guard lock(mLock);
  // Only a ready session is closed; in any other state the call changes nothing.
  if (mSessionState != DVXSessionReady) return;
  disConnect();
  mSessionState = DVXSessionClosed;
}

// ---- one utterance ----

void DVXRecognizeSession::start() {
  {
    std::lock_guard lock(mLock);
    if (mRunning) return;  // one sending thread at a time
    // Flags of an earlier failed run are cleared too, connected or not: a session that must
    // connect first would otherwise stop at once on the old cancel flag.
    resetData();
    // Set under the same lock as the test above, so two calls at once cannot both launch a thread.
    mRunning = true;
  }
  auto self = shared_from_this();
  runDetached([self] { self->sendPacketThread(); });
}

void DVXRecognizeSession::cancel() {
  std::lock_guard lock(mLock);
  // A thread that is still connecting is cancelled too: nobody would finish its data.
  if (!mRunning) return;
  // The flag is what ends the loop. The state changes only from sending, so a failure already
  // recorded is not overwritten and endRun still reports it.
  mIsCanceled = true;
  if (mSessionState == DVXSessionSending) mSessionState = DVXSessionCancelling;
}

void DVXRecognizeSession::resetData() {
  std::lock_guard lock(mLock);
  mIsLastData = mIsCanceled = mTransferError = false;
  mUploadTrafficSize = mDownloadTrafficSize = 0;
  mRecognizeData.clear();
  mRecognizeResult.clear();
}

void DVXRecognizeSession::appendRecognizeData(platform::ByteView pcm) {
  std::lock_guard lock(mLock);
  // Data that comes after a cancel is dropped, as no packet will be made from it.
  if (mIsCanceled) return;
  mRecognizeData.insert(mRecognizeData.end(), pcm.begin(), pcm.end());
}

void DVXRecognizeSession::finishRecognizeData() {
  std::lock_guard lock(mLock);
  if (mIsCanceled) return;
  mIsLastData = true;
  awaitAnswer();
}

void DVXRecognizeSession::awaitAnswer() {
  std::lock_guard lock(mLock);
  // One marker per run: a second call, such as finishRecognizeData after an early awaitAnswer,
  // keeps the first. Without a running thread none is made, since only endRun lets it go.
  if (mRunning && !mIsCanceled && !mAwaitingAnswer) mAwaitingAnswer = std::make_unique<platform::WorkInFlight>();
}

// The body of the sending thread. Each turn fills the chunk under the lock, then sleeps, encodes
// and sends without it, so that appends and cancels from other threads get through during an
// exchange. Every way out goes through endRun, which clears mRunning; a path that skipped it would
// leave the session active for good.
void DVXRecognizeSession::sendPacketThread() {
  if (!isConnected() && connect() != 0) {
    // connect() leaves the state closed when it fails; endRun reports a failure only for the
    // failed state.
    setSessionState(DVXSessionFailed);
    endRun();
    return;
  }
  VoiceEncoder encoder;
  if (voice_encoder_init(&encoder) != 1) {
    voice_encoder_destroy(&encoder);
    platform::logf(platform::LogLevel::Error, "voice", "the Speex encoder cannot be made");
    setSessionState(DVXSessionFailed);
    endRun();
    return;
  }
  {
    std::lock_guard lock(mLock);
    // A cancel or an error between start and here keeps its state.
    if (!mIsCanceled) mSessionState = DVXSessionSending;
  }
  platform::Data chunk;
  std::vector<uint8_t> speex;
  // Bytes of the queue already moved into chunks. The queue itself is emptied only when it has
  // been used up.
  size_t offset = 0;
  uint32_t index = 0;
  while (!getCanceled()) {
    bool waitForData = false;
    bool ready = false;
    bool lastData = false;
    bool lastPacket = false;
    float sampleRate = 16000;
    size_t taken = 0;
    {
      std::lock_guard lock(mLock);
      const size_t queued = mRecognizeData.size();
      const size_t available = queued > offset ? queued - offset : 0;
      // Takes what fits. With 5000 bytes queued, the first turn takes 3200 and moves the offset to
      // 3200. The second takes the other 1800, empties the queue and waits with them in the chunk.
      // If 4000 more arrive, the third takes 1400 to fill the chunk.
      if (chunk.empty()) {
        taken = std::min(available, kChunkBytes);
        waitForData = !mIsLastData && taken < kChunkBytes;
      } else if (kChunkBytes - chunk.size() < available) {
        taken = kChunkBytes - chunk.size();
      } else {
        taken = available;
        waitForData = !mIsLastData;
      }
      chunk.insert(chunk.end(), mRecognizeData.begin() + static_cast<ptrdiff_t>(offset),
                   mRecognizeData.begin() + static_cast<ptrdiff_t>(offset + taken));
      // Pads the tail of the speech with silence to a full chunk. Once the end is marked this also
      // turns an empty chunk into a full silent one, so a last packet can be sent even when the
      // queue is used up.
      if (mIsLastData && chunk.size() < kChunkBytes) chunk.resize(kChunkBytes, 0);
      lastPacket = mIsLastData && available <= taken;
      if (waitForData) {
        // Waiting means that all queued bytes were taken, so clearing loses nothing and keeps the
        // queue from growing through a long utterance.
        offset = 0;
        mRecognizeData.clear();
      }
      ready = chunk.size() == kChunkBytes || (mIsLastData && !chunk.empty());
      lastData = mIsLastData;
      sampleRate = mSampleRate;
    }
    if (waitForData) {
      // Sleeps before asking and holds no lock, so the listener may append from within the call
      // and the next turn finds the data.
      std::this_thread::sleep_for(std::chrono::duration<double>(kWaitForDataSeconds));
      if (auto listener = delegate()) listener->recognizeSessionRequestVoiceData(*this);
    }
    // A partial chunk is kept, not cleared, and the next turn goes on filling it.
    if (!ready) continue;
    int speexLength = 0;
    if (voice_encode(&encoder, chunk.data(), static_cast<int>(chunk.size()), &speex, &speexLength) != 1) {
      mHttpProtocol->handleError(DVXHttpErrorBuildPacket);
      break;
    }
    // The first packet is marked first even if it holds all the speech. With 2000 bytes in total,
    // packet 0 carries them with 1200 zero bytes and goes out as first; the next turn finds
    // nothing left and sends a silent packet 1 as last.
    const int type = index == 0 ? DVXPackageFirst : (lastData && lastPacket) ? DVXPackageLast : DVXPackageMiddle;
    std::string result = mHttpProtocol->requestVoiceRecognition(
        platform::ByteView(speex.data(), static_cast<size_t>(speexLength)), sampleRate, type, index);
    if (type == DVXPackageLast) {
      std::lock_guard lock(mLock);
      // An error during the last exchange has already set the cancel flag, so the loop ends
      // without a result and the state stays failed.
      if (!mTransferError) {
        mSessionState = DVXSessionCompleted;
        mRecognizeResult = std::move(result);
        break;
      }
    }
    chunk.clear();
    // The queue was emptied when the chunk waited for data: the offset starts again at 0.
    if (!waitForData) offset += taken;
    ++index;
  }
  voice_encoder_destroy(&encoder);
  endRun();
}

// Settles the run in a fixed order: choose the outcome, drop the connection after a failure, clear
// mRunning, then tell the listener. The outcome is kept in a local because the state has by then
// gone back to ready.
void DVXRecognizeSession::endRun() {
  enum class Outcome { Failed, Completed, Canceled } outcome;
  {
    std::lock_guard lock(mLock);
    if (mSessionState == DVXSessionFailed) {
      outcome = Outcome::Failed;
    } else {
      outcome = mSessionState == DVXSessionCompleted ? Outcome::Completed : Outcome::Canceled;
      // A cancelled run renews the expiry time as well, since its connection is kept for reuse.
      mLastValidTime = now();
      mSessionState = DVXSessionReady;
    }
  }
  if (outcome == Outcome::Failed) {
    {
      std::lock_guard lock(mLock);
      if (mConnected) {
        mHttpProtocol->releaseNetworkEnv();
        mConnected = false;
      }
    }
  }
  // Let go once the listener has heard (and posted the answer to the main loop), so the frame
  // that waited for it runs the answer.
  std::unique_ptr<platform::WorkInFlight> answered;
  {
    std::lock_guard lock(mLock);
    // Cleared before the listener is called, so a listener may start the next utterance from
    // within its callback.
    mRunning = false;
    answered = std::move(mAwaitingAnswer);
  }
  const auto listener = delegate();
  if (!listener) return;
  switch (outcome) {
    case Outcome::Failed: listener->recognizeSessionDataTransferError(*this); break;
    case Outcome::Completed: listener->recognizeSessionCompleted(*this); break;
    case Outcome::Canceled: listener->recognizeSessionCanceled(*this); break;
  }
}

// ---- state ----

bool DVXRecognizeSession::isConnected() const {
  std::lock_guard lock(mLock);
  return mConnected;
}

bool DVXRecognizeSession::isReady() const {
  std::lock_guard lock(mLock);
  return mConnected && mSessionState == DVXSessionReady && !isSessionExpried();
}

bool DVXRecognizeSession::isActive() const {
  std::lock_guard lock(mLock);
  return mRunning;
}

bool DVXRecognizeSession::isSessionExpried() const {
  std::lock_guard lock(mLock);
  // With a last valid time of 100, the session is still good at 129.9 and expired at 130.
  return now() - mLastValidTime >= kExpirySeconds;
}

int DVXRecognizeSession::getSessionState() const {
  std::lock_guard lock(mLock);
  return mSessionState;
}

void DVXRecognizeSession::setSessionState(int state) {
  std::lock_guard lock(mLock);
  mSessionState = state;
}

bool DVXRecognizeSession::getCanceled() const {
  std::lock_guard lock(mLock);
  return mIsCanceled;
}

std::string DVXRecognizeSession::getRecognizeResult() const {
  std::lock_guard lock(mLock);
  return mRecognizeResult;
}

void DVXRecognizeSession::setRecognizeResult(const std::string& result) {
  std::lock_guard lock(mLock);
  mRecognizeResult = result;
}

void DVXRecognizeSession::setSampleRate(float sampleRate) {
  std::lock_guard lock(mLock);
  mSampleRate = sampleRate;
}

void DVXRecognizeSession::setKXNum(uint64_t number) {
  std::lock_guard lock(mLock);
  mKXNum = number;
  mHttpProtocol->setKxNumber(number);
}

uint32_t DVXRecognizeSession::getUploadTrafficSize() const {
  std::lock_guard lock(mLock);
  return mUploadTrafficSize;
}

uint32_t DVXRecognizeSession::getDownloadTrafficSize() const {
  std::lock_guard lock(mLock);
  return mDownloadTrafficSize;
}

// Sends the text on a thread of its own. That thread does not set mRunning, so isActive() does not
// show it.
void DVXRecognizeSession::reportUserSelection(const std::string& text) {
  {
    std::lock_guard lock(mLock);
    mUserSelection = text;
  }
  auto self = shared_from_this();
  runDetached([self] {
    std::string text;
    {
      std::lock_guard lock(self->mLock);
      text = std::move(self->mUserSelection);
      // A moved-from string has no specified content, so it is emptied explicitly.
      self->mUserSelection.clear();
    }
    self->mHttpProtocol->reportUserSelection(text);
  });
}

// Returns an owning pointer, so the listener stays alive for as long as the caller uses it; null
// once it is gone.
std::shared_ptr<DVXRecognizeSessionDelegate> DVXRecognizeSession::delegate() const {
  std::lock_guard lock(mLock);
  return delegate_.lock();
}

void DVXRecognizeSession::setDelegate(std::weak_ptr<DVXRecognizeSessionDelegate> delegate) {
  std::lock_guard lock(mLock);
  delegate_ = std::move(delegate);
}

// ---- DVXHttpDelegate ----

void DVXRecognizeSession::uploadTrafficSize(size_t bytes) {
  std::lock_guard lock(mLock);
  // Adds up over one utterance, since resetData sets it back to 0.
  mUploadTrafficSize += static_cast<uint32_t>(bytes);
}

void DVXRecognizeSession::downloadTrafficSize(size_t bytes) {
  std::lock_guard lock(mLock);
  mDownloadTrafficSize += static_cast<uint32_t>(bytes);
}

// Each of the three has its own reader: the state makes endRun report a failure, the cancel flag
// ends the loop, and the transfer flag keeps the last packet from counting as completed. The
// listener is not called here but at the end of the run.
void DVXRecognizeSession::httpProtocolHasError(const platform::Error&) {
  std::lock_guard lock(mLock);
  mSessionState = DVXSessionFailed;
  mIsCanceled = true;
  mTransferError = true;
}
