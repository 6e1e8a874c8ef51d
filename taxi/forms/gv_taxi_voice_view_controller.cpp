/*
 * Builds the toast's views and switches them between the recording look and the cancel look. The
 * two flags filter out repeated calls, and the setters call view() before they touch a child,
 * because the children exist only once viewDidLoad has run. A repeating timer changes the wave
 * pictures while the toast is shown; hiding the toast or destroying the controller ends it.
 */
#include "taxi/forms/gv_taxi_voice_view_controller.hpp"

#include "platform/foundation/string_format.hpp"
#include "platform/graphics/image_library.hpp"
#include "taxi/forms/gv_taxi_circle_view.hpp"

using namespace platform;

namespace {

// The caps are half the image's size, so the middle stretches and the corners keep their shape.
// Without `vertically` the top cap is 0 and only the width has a fixed end.
std::shared_ptr<const Image> stretched(std::string_view name, bool vertically) {
  auto image = imageNamed(name);
  if (!image) return nullptr;
  return image->stretchableImage(static_cast<int>(image->size().width / 2),
                                 vertically ? static_cast<int>(image->size().height / 2) : 0);
}

}  // namespace

GVTaxiVoiceViewController::GVTaxiVoiceViewController() : ViewController("GVTaxiVoiceViewController") {}

GVTaxiVoiceViewController::~GVTaxiVoiceViewController() { stopWaves(); }

void GVTaxiVoiceViewController::viewDidLoad() {
  auto root = std::make_shared<View>(Rect(0, 0, kWidth, kHeight));
  setView(root);
  root->setBackgroundColor(Color::clear());
  backgroundImageView_ = std::make_shared<ImageView>(Rect(0, 0, kWidth, kHeight));
  backgroundImageView_->setImage(stretched("info_bg.png", true));
  root->addSubview(backgroundImageView_);
  circleView_ = std::make_shared<GVTaxiCircleView>(Rect(30, 14, 100, 100));
  root->addSubview(circleView_);
  voiceView_ = std::make_shared<ImageView>(Rect(62, 40, 36, 48));
  voiceView_->setImage(imageNamed("taxi_icon_voice.png"));
  voiceView_->setContentMode(ContentMode::ScaleAspectFit);
  root->addSubview(voiceView_);
  voiceCancelView_ = std::make_shared<ImageView>(Rect(56, 40, 48, 48));
  voiceCancelView_->setImage(imageNamed("taxi_toast_voice_cancel.png"));
  voiceCancelView_->setHidden(true);
  root->addSubview(voiceCancelView_);
  leftWave_ = std::make_shared<ImageView>(Rect(36, 50, 20, 28));
  rightWave_ = std::make_shared<ImageView>(Rect(104, 50, 20, 28));
  root->addSubview(leftWave_);
  root->addSubview(rightWave_);
  bottomButton_ = std::make_shared<Button>(Rect(10, 132, kWidth - 20, 28));
  bottomButton_->setTitle(std::string(kRecordingHint), ControlStateNormal);
  bottomButton_->setTitle(std::string(kRecordingHint), ControlStateHighlighted);
  bottomButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
  bottomButton_->titleLabel().setFont(Font::systemFont(13));
  bottomButton_->setUserInteractionEnabled(false);
  root->addSubview(bottomButton_);
  showWaveFrame();
  // setIsShowToast stores its flag before it asks for the view, so a load started from there
  // already picks the new state.
  root->setHidden(!isShowToast_);
}

void GVTaxiVoiceViewController::setIsShowToast(bool show) {
  if (show == isShowToast_) return;
  isShowToast_ = show;
  View& root = *view();
  root.setHidden(!show);
  if (show) {
    // Restores the two middle pictures only. The hint, the waves and isShowVoiceCancelUI_ keep
    // their state, so a caller has to call setIsShowVoiceCancelUI(false) as well, as the toast
    // panel does before showing.
    voiceView_->setHidden(false);
    voiceCancelView_->setHidden(true);
    startWaves();
  } else {
    stopWaves();
  }
  // Runs on opening and on closing, so a new recording doesn't begin with the ring of the last
  // one.
  updateCircleView(0);
}

void GVTaxiVoiceViewController::setIsShowVoiceCancelUI(bool show) {
  if (show == isShowVoiceCancelUI_) return;
  isShowVoiceCancelUI_ = show;
  // Called just to load the view: the pointers used below are null until viewDidLoad fills them.
  view();
  voiceView_->setHidden(show);
  voiceCancelView_->setHidden(!show);
  leftWave_->setHidden(show);
  rightWave_->setHidden(show);
  const char* hint = show ? kCancelHint : kRecordingHint;
  bottomButton_->setBackgroundImage(show ? stretched("taxi_toast_bg_red.png", false) : nullptr, ControlStateNormal);
  bottomButton_->setTitle(std::string(hint), ControlStateNormal);
  bottomButton_->setTitle(std::string(hint), ControlStateHighlighted);
}

void GVTaxiVoiceViewController::updateCircleView(float percent) {
  view();
  circleView_->setPercent(percent);
  circleView_->setNeedsDisplay();
}

void GVTaxiVoiceViewController::startWaves() {
  // Ends a timer that is still running, so a restart never leaves two of them advancing
  // waveFrame_.
  stopWaves();
  waveFrame_ = 0;
  showWaveFrame();
  // The weak pointer keeps the timer from holding the controller alive, and a tick after its end
  // does nothing. It also means the controller must be owned by a shared_ptr, or the waves stand
  // still.
  std::weak_ptr<ViewController> weak = weak_from_this();
  waveTimer_ = Timer::scheduledTimer(kWaveCycleSeconds / 3, true, [weak](Timer&) {
    if (auto s = std::static_pointer_cast<GVTaxiVoiceViewController>(weak.lock())) {
      // Frames run 0, 1, 2, 0 at a third of a second each; showWaveFrame adds one because the
      // picture files count from 1.
      s->waveFrame_ = (s->waveFrame_ + 1) % 3;
      s->showWaveFrame();
    }
  });
}

void GVTaxiVoiceViewController::stopWaves() {
  if (waveTimer_) waveTimer_->invalidate();
  waveTimer_.reset();
}

void GVTaxiVoiceViewController::showWaveFrame() {
  const int picture = waveFrame_ + 1;
  leftWave_->setImage(imageNamed(stringWithFormat("taxi_toast_voice_left%d.png", {picture})));
  rightWave_->setImage(imageNamed(stringWithFormat("taxi_toast_voice_right%d.png", {picture})));
}
