#pragma once
// The recognition side of the voice input: the speech server's connection and the current
// session, the recorded PCM buffered until the session's sending thread asks for it, the same PCM
// fed to the end-of-speech detector, and the delegate told when speech ended (or none came within
// the time-out), when a result arrived and when an error happened. Errors are of domain
// "Recognizer": 20004 the session's socket cannot be connected, 20005 the server session cannot
// be opened, 20006 the current session failed while sending.
//
// Threads: initialisation, start, cancel and release on the caller's thread (the main thread);
// sendRecognizerData on the recorder's; the session callbacks on the sending threads. All take
// `mLock` (taken before any session's lock). The delegate hears from us only after the lock was
// released, so it may call back in; sessions taken out of the connection are dropped then too.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "voice/VAD/mfe_interface.hpp"
#include "voice/dvx_recognize_connection.hpp"

enum DVXRecognizerError : int {
  DVXRecognizerErrorConnect = 20004,
  DVXRecognizerErrorStartSession = 20005,
  DVXRecognizerErrorTransfer = 20006,
};

class DVXVoiceRecognizerDelegate {
 public:
  virtual ~DVXVoiceRecognizerDelegate() = default;
  virtual void voiceRecognizerHasError(const platform::Error& error) {}
  // The candidates separated by ",".
  virtual void voiceRecognizerResult(const std::string& result) {}
  virtual void voiceRecognizerDetectNoSpeech() {}
};

class DVXVoiceRecognizer : public DVXRecognizeSessionDelegate, public std::enable_shared_from_this<DVXVoiceRecognizer> {
 public:
  static std::shared_ptr<DVXVoiceRecognizer> sharedInstance();
  static std::shared_ptr<DVXVoiceRecognizer> activeInstance();
  static void releaseSharedInstance();
  static bool isNetworkAvailable();

  // Defaults: source "KXIME_IPHN", the secret and the server from the settings, the path
  // "/cloud/cgi-bin/speech_stream" after the server's host.
  DVXVoiceRecognizer();
  ~DVXVoiceRecognizer() override;

  bool initRecognizerWithSampleRate(float sampleRate, int64_t silentTimeMicros, int64_t timeoutMicros);
  void releaseRecognizer();
  bool startRecognizerSession();
  void sendRecognizerData(platform::ByteView pcm);
  void finishRecognizerData();
  void cancelRecognizerSession();
  void reportUserSelection(const std::string& text);
  bool isAnyRecognizerSessionActive();
  uint32_t getUploadTrafficSize();
  uint32_t getDownloadTrafficSize();
  void enableNoSpeechDetect(bool enable);

  std::shared_ptr<DVXVoiceRecognizerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<DVXVoiceRecognizerDelegate> delegate);
  std::string source() const;
  void setSource(std::string source);
  std::string secret() const;
  void setSecret(std::string secret);
  std::string postUrl() const;
  void setPostUrl(std::string url);
  uint64_t kxNumber() const;
  void setKxNumber(uint64_t number);
  void setServerPort(uint32_t port);

  // For tests: the session utterances go to, and whether a detector exists.
  std::shared_ptr<DVXRecognizeSession> currentSession();
  bool hasDetector();

  // DVXRecognizeSessionDelegate, on the sending threads.
  void recognizeSessionDataTransferError(DVXRecognizeSession& session) override;
  void recognizeSessionCompleted(DVXRecognizeSession& session) override;
  void recognizeSessionCanceled(DVXRecognizeSession& session) override;
  void recognizeSessionRequestVoiceData(DVXRecognizeSession& session) override;

 private:
  // What a locked operation leaves for after the unlock: delegate calls, then dropped sessions.
  struct AfterUnlock {
    std::vector<std::function<void()>> calls;
    DVXRecognizeConnection::Sessions dropped;
    ~AfterUnlock();
  };

  int prepareSession(AfterUnlock& after);
  void handleError(int code, AfterUnlock& after);
  bool sessionIsReady() const;
  void addTraffic(const DVXRecognizeSession& session);

  bool initMfeEngine(int64_t silentTimeMicros, int64_t timeoutMicros);
  void releaseMfeEngine();
  void startMfeEngine();
  void stopMfeEngine();
  void sendDataToMfeEngine(platform::ByteView pcm, AfterUnlock& after);

  mutable std::mutex mLock;
  std::weak_ptr<DVXVoiceRecognizerDelegate> delegate_;
  std::string source_ = "KXIME_IPHN";
  std::string secret_;
  std::string postUrl_;
  uint64_t kxNumber_ = 0;
  uint32_t serverPort_ = 80;
  float sampleRate_ = 16000;
  bool mEnableNoSpeechCheck = true;
  bool mVoiceDataFinished = false;
  bool mIsCanceled = false;
  uint32_t mUploadTrafficSize = 0;
  uint32_t mDownloadTrafficSize = 0;
  platform::Data mRecognizeData;
  std::unique_ptr<DVXRecognizeConnection> mRecognizeConnection;
  std::shared_ptr<DVXRecognizeSession> mCurrentRecognizeSession;
  MfeHandle mfeHandle_ = nullptr;
};
