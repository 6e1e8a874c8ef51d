#pragma once
// The voice input's public face: configured with a source id, a client secret and a post URL,
// initialised with a silent time and a time-out, then started, stopped or cancelled once per
// utterance. It wires the recorder to the recognizer, keeps a five-state machine with context
// flags, computes the volume level of every recorded buffer and tells one listener about states,
// volume, audio, the detected end of speech, the candidate texts and errors.
//
// States: 0 not initialised, 1 initialising, 2 ready, 3 recording, 4 recognising.
// Errors: 10001 recorder, 10002 no network, 10003 recognizer initialisation or start,
// 10004 the recognizer reported an error (once per utterance).
//
// Threads: the operations on the main thread; the listener hears from the thread the event came
// on (the recorder's deliveries, the session's sending thread for results and transfer errors) and
// moves to the main thread itself. State and flags are atomics.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "voice/dvx_recorder.hpp"
#include "voice/dvx_voice_recognizer.hpp"

enum KXVoiceInputState : int {
  KXVoiceInputNotInitialised = 0,
  KXVoiceInputInitialising = 1,
  KXVoiceInputReady = 2,
  KXVoiceInputRecording = 3,
  KXVoiceInputRecognising = 4,
};

enum KXVoiceInputFlag : int {
  KXFlagRecognizerInitFailed = 0x02,
  KXFlagNoNetwork = 0x04,
  KXFlagRecorderError = 0x08,
  KXFlagRecognizerError = 0x10,
  KXFlagCancel = 0x40,
  KXFlagSpeechEnd = 0x80,
  KXFlagStop = 0x200,
};

enum KXVoiceInputError : int {
  KXVoiceInputErrorRecorder = 10001,
  KXVoiceInputErrorNoNetwork = 10002,
  KXVoiceInputErrorRecognizer = 10003,
  KXVoiceInputErrorRecognizing = 10004,
};

class KXVoiceInputDelegate {
 public:
  virtual ~KXVoiceInputDelegate() = default;
  virtual void onVoiceInputError(int code) = 0;
  virtual void onVoiceInputResult(const std::vector<std::string>& results) = 0;
  virtual void onVoiceInputStateChangedFromStateToState(int from, int to) = 0;
  virtual void onVoiceInputVoiceData(const platform::Data& data) = 0;
  virtual void onVoiceInputDetectSilentVoice() = 0;
  virtual void onVoiceInputVolumn(int level) = 0;
};

class KXVoiceInput : public DVXRecorderDelegate,
                     public DVXVoiceRecognizerDelegate,
                     public std::enable_shared_from_this<KXVoiceInput> {
 public:
  static constexpr float kSampleRate = 16000;

  static std::shared_ptr<KXVoiceInput> sharedInstance();
  static std::shared_ptr<KXVoiceInput> activeInstance();
  static void releaseSharedInstance();
  ~KXVoiceInput() override;

  bool initVoiceInputWithSilentTime(int64_t silentTimeMicros, int64_t timeoutMicros);
  void releaseVoiceInput();
  bool start();
  void stop();
  void cancel();
  int getState() const { return mEngineState.load(); }
  int contextFlags() const { return mContextFlag.load(); }
  void reportUserSelection(const std::string& text);
  static int calculateVolumn(std::span<const int16_t> samples);
  // The candidates of a result text: its parts between ","; none for an empty text.
  static std::vector<std::string> candidatesOf(const std::string& result);

  std::shared_ptr<KXVoiceInputDelegate> delegate() const;
  void setDelegate(std::shared_ptr<KXVoiceInputDelegate> delegate);
  std::optional<std::string> source() const;
  void setSource(std::string source);
  std::optional<std::string> secret() const;
  void setSecret(std::string secret);
  std::optional<std::string> postUrl() const;
  void setPostUrl(std::string url);

  // DVXRecorderDelegate
  void recorderBeginRecording() override;
  void recorderRecording(const platform::Data& buffer) override;
  void recorderFinishRecording() override;
  void recorderHasError(const platform::Error& error) override;
  // DVXVoiceRecognizerDelegate
  void voiceRecognizerHasError(const platform::Error& error) override;
  void voiceRecognizerResult(const std::string& result) override;
  void voiceRecognizerDetectNoSpeech() override;

 private:
  void moveToNextState();
  void notifyStateChanged();
  void reportError(int code);
  bool hasFlag(int flag) const { return (mContextFlag.load() & flag) != 0; }
  void setFlag(int flag) { mContextFlag.fetch_or(flag); }
  // Sets a flag; true when this call set it.
  bool setFlagOnce(int flag) { return (mContextFlag.fetch_or(flag) & flag) == 0; }

  mutable std::mutex settingsMutex_;
  std::shared_ptr<KXVoiceInputDelegate> delegate_;
  std::optional<std::string> source_;
  std::optional<std::string> secret_;
  std::optional<std::string> postUrl_;
  std::atomic<int> mEngineState = KXVoiceInputNotInitialised;
  std::atomic<int> mPrevEngineState = KXVoiceInputNotInitialised;
  std::atomic<bool> mRecorderReady = false;
  std::atomic<bool> mRecognizerReady = false;
  std::atomic<int> mContextFlag = 0;
};
