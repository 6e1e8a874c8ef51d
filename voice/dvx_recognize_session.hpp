#pragma once
// One server session of the speech server: its own socket and protocol object, the server-time
// and start-session exchanges, and for each utterance a sending thread that cuts the queued PCM
// into chunks of 3,200 bytes (0.1 s of 16 kHz 16-bit mono), encodes each with Speex, sends it as
// a voice packet and, after the last one, receives the recognised text. A session that finished
// an utterance stays connected and is reused while it is younger than 30 seconds.
//
// States: 0 closed, 1 ready, 2 sending, 3 completed (only while the thread ends), 4 cancelling,
// 5 failed (the protocol reported an error).
//
// Threads: the owner (the recognizer) calls from its thread; the sending thread and the report
// thread keep the session alive while they run and call the delegate without the session's lock
// held. The delegate is not owned (it owns the connection that keeps the sessions). Every field
// below is read and written under `mLock`, a re-entrant lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/work_in_flight.hpp"
#include "voice/dvx_http_protocol.hpp"

class DVXRecognizeConnection;
class DVXRecognizeSession;

enum DVXRecognizeSessionState : int {
  DVXSessionClosed = 0,
  DVXSessionReady = 1,
  DVXSessionSending = 2,
  DVXSessionCompleted = 3,
  DVXSessionCancelling = 4,
  DVXSessionFailed = 5,
};

class DVXRecognizeSessionDelegate {
 public:
  virtual ~DVXRecognizeSessionDelegate() = default;
  virtual void recognizeSessionDataTransferError(DVXRecognizeSession& session) {}
  virtual void recognizeSessionCompleted(DVXRecognizeSession& session) {}
  virtual void recognizeSessionCanceled(DVXRecognizeSession& session) {}
  virtual void recognizeSessionRequestVoiceData(DVXRecognizeSession& session) {}
};

class DVXRecognizeSession : public DVXHttpDelegate, public std::enable_shared_from_this<DVXRecognizeSession> {
  struct Passkey {};

 public:
  static constexpr size_t kChunkBytes = 3200;
  static constexpr double kExpirySeconds = 30;
  static constexpr double kWaitForDataSeconds = 0.1;

  // Number and connection; the protocol takes the connection's server and client settings.
  static std::shared_ptr<DVXRecognizeSession> initWithSessionId(int sessionId, const DVXRecognizeConnection& connection);
  DVXRecognizeSession(Passkey, int sessionId);
  ~DVXRecognizeSession() override;
  DVXRecognizeSession(const DVXRecognizeSession&) = delete;
  DVXRecognizeSession& operator=(const DVXRecognizeSession&) = delete;

  // 0, 20003 (socket) or 20005 (server session not opened); 0 at once when connected.
  int connect();
  int disConnect();
  void close();
  void start();
  void cancel();
  void resetData();
  void appendRecognizeData(platform::ByteView pcm);
  void finishRecognizeData();
  // The speech has ended (its last data may still wait to be taken): until this run ends, a
  // hand-driven clock waits for the server's answer instead of running ahead of it.
  void awaitAnswer();

  bool isConnected() const;
  bool isReady() const;
  // The sending thread runs (sending, cancelling, or still connecting).
  bool isActive() const;
  bool isSessionExpried() const;
  int getSessionState() const;
  void setSessionState(int state);
  int getSessionId() const { return mSessionId; }
  bool getCanceled() const;
  std::string getRecognizeResult() const;
  void setRecognizeResult(const std::string& result);
  void setSampleRate(float sampleRate);
  void setKXNum(uint64_t number);
  uint32_t getUploadTrafficSize() const;
  uint32_t getDownloadTrafficSize() const;
  void reportUserSelection(const std::string& text);

  std::shared_ptr<DVXRecognizeSessionDelegate> delegate() const;
  void setDelegate(std::weak_ptr<DVXRecognizeSessionDelegate> delegate);

  // DVXHttpDelegate
  void uploadTrafficSize(size_t bytes) override;
  void downloadTrafficSize(size_t bytes) override;
  void httpProtocolHasError(const platform::Error& error) override;

  // The protocol, for tests that look at what it exchanged.
  const DVXHttpProtocol& protocol() const { return *mHttpProtocol; }
  // Sending and report threads of every session that have not ended yet.
  static int runningThreads();

 private:
  void sendPacketThread();
  void endRun();

  mutable std::recursive_mutex mLock;
  std::weak_ptr<DVXRecognizeSessionDelegate> delegate_;
  const int mSessionId;
  std::unique_ptr<DVXHttpProtocol> mHttpProtocol;
  platform::Data mRecognizeData;
  std::string mRecognizeResult;
  int mSessionState = DVXSessionClosed;
  bool mConnected = false;
  bool mIsCanceled = false;
  bool mTransferError = false;
  bool mIsLastData = false;
  bool mRunning = false;  // the sending thread was started and has not ended its run
  // From the last data to the end of the run the session awaits the server's answer: a
  // hand-driven clock waits for it.
  std::unique_ptr<platform::WorkInFlight> mAwaitingAnswer;
  float mSampleRate = 16000;
  uint64_t mKXNum = 0;
  double mLastValidTime = 0;  // monotonic seconds of the clock
  uint32_t mUploadTrafficSize = 0;
  uint32_t mDownloadTrafficSize = 0;
  std::string mUserSelection;
};
