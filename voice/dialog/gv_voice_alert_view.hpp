#pragma once
// The voice-search dialog: asks the user to speak, shows a volume bar while recording and a
// spinner while the server recognises, and hands the candidate texts to its delegate as place
// records. Every dialog shares the one voice input: the first configures and initialises it, the
// last one releases it (a class-wide count under a lock). The voice input keeps the newest dialog
// as its listener, so a hidden dialog lives until a newer one replaces it.
//
// Main thread only; the voice input's events arrive on its threads and are moved to the main
// queue before they touch a view.
#include <memory>
#include <string>
#include <vector>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "voice/kx_voice_input.hpp"
#include "widgets/gv_alert_view.hpp"
#include "widgets/gv_progress_view.hpp"

// What the place search and the route edit screen implement to receive the candidates.
class GVVoiceAlertViewDelegate {
 public:
  virtual ~GVVoiceAlertViewDelegate() = default;
  virtual void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) = 0;
};

enum GVVoiceUIState : int { GVVoiceUISpeak = 0, GVVoiceUITimeout = 1, GVVoiceUIRecognising = 2 };

class GVVoiceAlertView : public GVAlertView, public KXVoiceInputDelegate {
  struct Passkey {};

 public:
  static constexpr int kTitleTag = 1111;
  static constexpr double kErrorDelaySeconds = 0.5;
  static constexpr int64_t kSilentTimeMicros = 500'000;
  static constexpr int64_t kTimeoutMicros = 10'000'000;
  static constexpr const char* kSource = "VURN_MAP";
  static constexpr const char* kPostPath = "/cloud/vurn_map/speech_stream";

  // The callers make it 230 × 216 points.
  static std::shared_ptr<GVVoiceAlertView> initWithFrame(const platform::Rect& frame);
  GVVoiceAlertView(Passkey, const platform::Rect& frame);
  ~GVVoiceAlertView() override;

  static void increaseEngineCount();
  static void decreaseEngineCount();
  static int engineCount();

  void showInView(platform::View& view);
  void layoutForVoiceInput();
  void layoutForTimeout();
  void layoutForWaiting();
  void clearAllSubviews();
  void handleCancelButton();
  void handleRetryButton();

  // The voice input singleton (not owned): nullptr once the last dialog released it.
  static std::shared_ptr<KXVoiceInput> audioEngine() { return KXVoiceInput::activeInstance(); }
  GVProgressView* progressView() const { return progressView_.get(); }
  int uiState() const { return uiState_; }
  std::shared_ptr<GVVoiceAlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVVoiceAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // The bar's progress for a volume level: the levels map down onto fixed steps, at most 0.94.
  static float progressForVolumeLevel(int level);
  // One record per text, named by the text without its spaces.
  static std::vector<std::shared_ptr<GVPointInfo>> pointsForTexts(const std::vector<std::string>& texts);

  // KXVoiceInputDelegate, from the voice input's threads.
  void onVoiceInputError(int code) override;
  void onVoiceInputResult(const std::vector<std::string>& results) override;
  void onVoiceInputStateChangedFromStateToState(int from, int to) override;
  void onVoiceInputVoiceData(const platform::Data& data) override;
  void onVoiceInputDetectSilentVoice() override;
  void onVoiceInputVolumn(int level) override;

 private:
  std::shared_ptr<GVVoiceAlertView> self();
  // Starts an utterance; anything that keeps it from starting ends in the time-out layout.
  void startEngine();
  // Runs `fn` on the main queue while the dialog still exists.
  void onMain(std::function<void(GVVoiceAlertView&)> fn);
  void addBackgroundAndTitle(const platform::Rect& titleFrame, const std::string& title, bool tagged);
  void addButton(const platform::Rect& frame, const std::string& title, const std::string& background, bool retry);
  void finishWithResults(const std::vector<std::string>& results);

  std::shared_ptr<GVProgressView> progressView_;
  std::shared_ptr<platform::ActivityIndicatorView> spinner_;
  int uiState_ = GVVoiceUISpeak;
  std::weak_ptr<GVVoiceAlertViewDelegate> delegate_;
};
