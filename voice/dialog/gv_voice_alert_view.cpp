/*
 * Runs a voice-input dialog that swaps between three layouts (speaking, waiting, timed out) on top
 * of one shared KXVoiceInput. Showing the dialog builds the speaking layout and starts the engine;
 * the engine's callbacks are passed to the main run loop by onMain(), where they move the bar,
 * change the layout or deliver results to the delegate as points. A locked count of users decides
 * when the shared engine is set up and released: initWithFrame() raises it and the destructor
 * lowers it.
 */
#include "voice/dialog/gv_voice_alert_view.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "voice/speech_settings.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

struct EngineCount {
  std::mutex mutex;
  int count = 0;
};

EngineCount& engineCountState() {
  // Never deleted, so the mutex is still usable if a dialog is destroyed during program exit.
  static EngineCount* shared = new EngineCount;
  return *shared;
}

const Color kHighlightedTitle = Color::rgb255(0, 152, 240);

}  // namespace

// ---- the shared voice input ----

void GVVoiceAlertView::increaseEngineCount() {
  // The lock is held through the whole set-up, so a second caller waits until the engine is
  // configured. The mutex is not recursive: nothing called from here may ask for engineCount() on
  // the same thread.
  std::lock_guard lock(engineCountState().mutex);
  int& count = engineCountState().count;
  if (count >= 1) {
    ++count;
    return;
  }
  const auto engine = KXVoiceInput::sharedInstance();
  engine->setSecret(speechClientSecret());
  engine->setSource(kSource);
  engine->setPostUrl(speechServerAddress().host + kPostPath);
  engine->initVoiceInputWithSilentTime(kSilentTimeMicros, kTimeoutMicros);
  count = 1;
}

void GVVoiceAlertView::decreaseEngineCount() {
  std::lock_guard lock(engineCountState().mutex);
  // Tests the value before the decrement: 2 becomes 1 and returns, 1 becomes 0 and goes on to
  // release the engine.
  if (engineCountState().count-- != 1) return;
  if (const auto engine = KXVoiceInput::activeInstance()) engine->releaseVoiceInput();
  KXVoiceInput::releaseSharedInstance();
}

int GVVoiceAlertView::engineCount() {
  std::lock_guard lock(engineCountState().mutex);
  return engineCountState().count;
}

// ---- life ----

std::shared_ptr<GVVoiceAlertView> GVVoiceAlertView::initWithFrame(const Rect& frame) {
  auto dialog = std::make_shared<GVVoiceAlertView>(Passkey{}, frame);
  dialog->setIsShadowShow(true);
  // The constructor does not count, so a dialog made any other way would lower the count on
  // destruction without having raised it.
  increaseEngineCount();
  if (const auto engine = audioEngine()) engine->setDelegate(dialog);
  return dialog;
}

GVVoiceAlertView::GVVoiceAlertView(Passkey, const Rect& frame) : GVAlertView(frame) {}

GVVoiceAlertView::~GVVoiceAlertView() {
  // The delayed error block holds a plain reference to this dialog, so it must be cancelled before
  // the object goes away.
  RunLoop::main().cancelPerforms(this);
  decreaseEngineCount();
}

std::shared_ptr<GVVoiceAlertView> GVVoiceAlertView::self() {
  return std::static_pointer_cast<GVVoiceAlertView>(shared_from_this());
}

void GVVoiceAlertView::onMain(std::function<void(GVVoiceAlertView&)> fn) {
  // The queued block does not keep the dialog alive, so an event for a dialog that has gone is
  // dropped. While fn runs, the locked pointer holds the dialog, even if fn hides it.
  std::weak_ptr<GVVoiceAlertView> weak = self();
  RunLoop::main().perform([weak, fn = std::move(fn)] {
    if (const auto dialog = weak.lock()) fn(*dialog);
  });
}

void GVVoiceAlertView::showInView(View& view) {
  GVAlertView::showInView(view);
  layoutForVoiceInput();
}

// ---- layouts ----

void GVVoiceAlertView::clearAllSubviews() {
  // A copy of the list, because removing a subview changes the live one during the loop.
  const auto subviews = this->subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
}

void GVVoiceAlertView::addBackgroundAndTitle(const Rect& titleFrame, const std::string& title, bool tagged) {
  // Clears the previous layout, so each layout has to call this before it adds its own views.
  clearAllSubviews();
  auto background = std::make_shared<ImageView>(imageNamed("voice_search_bg.png"));
  addSubview(background);
  auto label = std::make_shared<Label>(titleFrame);
  label->setFont(Font::systemFont(24));
  label->setBackgroundColor(std::nullopt);
  label->setTextAlignment(TextAlignment::Center);
  label->setTextColor(GVColor::darkTextColor());
  label->setText(title);
  if (tagged) label->setTag(kTitleTag);
  addSubview(label);
}

void GVVoiceAlertView::addButton(const Rect& frame, const std::string& title, const std::string& background, bool retry) {
  auto button = std::make_shared<Button>(frame);
  button->titleLabel().setFont(Font::systemFont(18));
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(GVColor::darkTextColor(), ControlStateNormal);
  button->setTitleColor(kHighlightedTitle, ControlStateHighlighted);
  button->setBackgroundImage(imageNamed(background), ControlStateNormal);
  button->addTarget(this, ControlEventTouchUpInside, [this, retry](Control&, const Event*) {
    if (retry) handleRetryButton();
    else handleCancelButton();
  });
  addSubview(button);
}

void GVVoiceAlertView::layoutForVoiceInput() {
  assertMainThread("GVVoiceAlertView::layoutForVoiceInput");
  // Used for the first showing and for every retry, so it restores the state, the spinner and the
  // bar as well as the views.
  uiState_ = GVVoiceUISpeak;
  spinner_.reset();
  addBackgroundAndTitle(Rect(40, 13, 150, 24), "请说话", true);
  auto microphone = std::make_shared<ImageView>(imageNamed("voice_search_input.png"));
  microphone->setFrame(Rect(84, 43, 62, 85));
  addSubview(microphone);
  auto bar = std::make_shared<GVProgressView>(Rect(17, 138, 196, 10));
  bar->setMinimumTrackImage(imageNamed("voice_search_progress_inner.png"));
  bar->setMaximumTrackImage(imageNamed("voice_search_progress_bg.png"));
  bar->setNeedsClipToForeground(true);
  bar->setProgress(0);
  addSubview(bar);
  progressView_ = std::move(bar);
  addButton(Rect(0, 172, 230, 44), "取消", "voice_search_button_sol.png", false);
  startEngine();
}

void GVVoiceAlertView::startEngine() {
  const auto engine = audioEngine();
  if (!engine) {
    // Takes the same path as the engine's own errors, so the speaking layout stays up for the
    // delay before the timed-out one replaces it.
    onVoiceInputError(KXVoiceInputErrorRecognizer);
    return;
  }
  // The first dialog initialised the voice input before it listened, so a failure there went
  // unheard and left it uninitialised: try again now that its errors reach us.
  if (engine->getState() == KXVoiceInputNotInitialised &&
      !engine->initVoiceInputWithSilentTime(kSilentTimeMicros, kTimeoutMicros)) {
    return;  // reported
  }
  // Any state but ready, such as a recognition still under way, ends in the error path instead of
  // a second start.
  if (engine->getState() != KXVoiceInputReady) {
    onVoiceInputError(KXVoiceInputErrorRecognizer);
    return;
  }
  engine->start();  // its failures are reported to us
}

// Serves every reported error and an empty result as well as a real time-out, since all of them
// offer the same choice of cancel or retry.
void GVVoiceAlertView::layoutForTimeout() {
  assertMainThread("GVVoiceAlertView::layoutForTimeout");
  uiState_ = GVVoiceUITimeout;
  spinner_.reset();
  addBackgroundAndTitle(Rect(60, 13, 110, 24), "录音超时", false);
  auto alert = std::make_shared<ImageView>(imageNamed("voice_search_alert.png"));
  alert->setFrame(Rect(75, 65, 81, 71));
  addSubview(alert);
  addButton(Rect(0, 172, 115, 44), "取消", "voice_search_button_l.png", false);
  addButton(Rect(115, 172, 115, 44), "再试一次", "voice_search_button_r.png", true);
  GVUserActionStatistics::accumulate("I_S_I_SPE_R");
}

void GVVoiceAlertView::layoutForWaiting() {
  assertMainThread("GVVoiceAlertView::layoutForWaiting");
  uiState_ = GVVoiceUIRecognising;
  addBackgroundAndTitle(Rect(60, 13, 110, 24), "正在识别", false);
  // The spinner is white; on the dialog's light panel it sits on a small dark plate.
  auto plate = std::make_shared<View>(Rect(87, 76, 56, 56));
  plate->setBackgroundColor(Color::white(0, 0.6));
  plate->layer().setCornerRadius(10);
  addSubview(plate);
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  // Shares its centre with the plate: 96 + 19 = 87 + 28 = 115 across, half the 230-point width,
  // and 85 + 19 = 76 + 28 = 104 down.
  spinner_->setFrame(Rect(96, 85, 38, 38));
  addSubview(spinner_);
  spinner_->startAnimating();
  addButton(Rect(0, 172, 230, 44), "取消", "voice_search_button_sol.png", false);
}

// ---- buttons ----

void GVVoiceAlertView::handleCancelButton() {
  // Indexed by the value of uiState_, so the order must follow that enumeration; the clamp keeps
  // an unexpected value inside the array.
  static constexpr std::array<const char*, 3> kKeys = {"I_SPE_C_S", "I_SPE_C_T", "I_SPE_C_R"};
  GVUserActionStatistics::accumulate(kKeys[static_cast<size_t>(std::clamp(uiState_, 0, 2))]);
  if (const auto engine = audioEngine()) engine->cancel();
  // A result already queued for the main loop then finds no listener and merely hides the dialog
  // again.
  delegate_.reset();
  hide();
}

void GVVoiceAlertView::handleRetryButton() {
  GVUserActionStatistics::accumulate("I_SPE_R");
  layoutForVoiceInput();
}

// ---- the voice input's events ----

void GVVoiceAlertView::onVoiceInputError(int) {
  onMain([](GVVoiceAlertView& dialog) {
    // Several reports of one failure (the recorder's and its start's) show the layout once.
    RunLoop::main().cancelPerforms(&dialog);
    // Each report restarts the delay, so the layout appears one full delay after the last report.
    RunLoop::main().performAfterDelay(&dialog, kErrorDelaySeconds, [&dialog] { dialog.layoutForTimeout(); });
  });
}

void GVVoiceAlertView::onVoiceInputStateChangedFromStateToState(int, int to) {
  if (to != KXVoiceInputRecognising) return;
  onMain([](GVVoiceAlertView& dialog) { dialog.layoutForWaiting(); });
}

void GVVoiceAlertView::onVoiceInputDetectSilentVoice() {
  onMain([](GVVoiceAlertView&) {
    // Tied to the dialog through onMain(): once the dialog has gone, a late silence report no
    // longer stops an engine that another dialog may be using.
    if (const auto engine = audioEngine()) engine->stop();
  });
}

void GVVoiceAlertView::onVoiceInputVolumn(int level) {
  onMain([level](GVVoiceAlertView& dialog) {
    // No bar exists until the first speaking layout has been built.
    if (dialog.progressView_) dialog.progressView_->setProgress(progressForVolumeLevel(level));
  });
}

void GVVoiceAlertView::onVoiceInputVoiceData(const Data&) {}

void GVVoiceAlertView::onVoiceInputResult(const std::vector<std::string>& results) {
  // Captured by value, since the caller's list may be gone by the time the main loop runs this.
  onMain([results](GVVoiceAlertView& dialog) { dialog.finishWithResults(results); });
}

void GVVoiceAlertView::finishWithResults(const std::vector<std::string>& results) {
  if (results.empty()) {
    layoutForTimeout();
    return;
  }
  if (const auto listener = delegate()) listener->audioRecognizeFinished(pointsForTexts(results));
  hide();
}

// ---- values ----

float GVVoiceAlertView::progressForVolumeLevel(int level) {
  static constexpr std::array<float, 13> kSteps = {0, 0.07f, 0.15f, 0.24f, 0.33f, 0.42f, 0.51f,
                                                   0.59f, 0.67f, 0.76f, 0.85f, 0.94f, 1};
  // Returns the step below the first one that reaches v. Level 3 gives 0.5, first reached by 0.51,
  // so the bar shows 0.42. Levels of 6 and above are capped at 1 and show 0.94, so the bar never
  // fills completely; zero and negative levels show 0.
  const float v = std::min(static_cast<float>(level) / 6.0f, 1.0f);
  for (size_t i = 1; i < kSteps.size(); ++i) {
    if (kSteps[i] >= v) return kSteps[i - 1];
  }
  return kSteps[kSteps.size() - 2];
}

std::vector<std::shared_ptr<GVPointInfo>> GVVoiceAlertView::pointsForTexts(const std::vector<std::string>& texts) {
  std::vector<std::shared_ptr<GVPointInfo>> points;
  // Works on a copy, so the caller's texts keep their spaces. Only the ASCII space is removed,
  // which cannot split a UTF-8 character: "bei jing" becomes "beijing". A text of nothing but
  // spaces still yields a point with an empty name, so points and texts match in number and order.
  for (std::string name : texts) {
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    auto point = std::make_shared<GVPointInfo>();
    point->setName(std::move(name));
    points.push_back(std::move(point));
  }
  return points;
}
