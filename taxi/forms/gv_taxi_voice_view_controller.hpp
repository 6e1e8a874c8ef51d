#pragma once
// GVTaxiVoiceViewController: the voice toast in the middle of the screen while a voice order is
// recorded: a panel with the progress ring, the recording picture between two sound waves, and
// the hint "手指上滑，取消发送"; with cancelling armed the picture of a cancel and the hint
// "松开手指，取消发送" on red. Hidden while not shown. The waves cycle their three pictures once a
// second. Main thread only.
#include <array>
#include <memory>

#include "platform/foundation/timer.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/view_controller.hpp"

class GVTaxiCircleView;

class GVTaxiVoiceViewController : public platform::ViewController {
 public:
  static constexpr double kWidth = 160;
  static constexpr double kHeight = 172;
  static constexpr double kWaveCycleSeconds = 1.0;
  static constexpr const char* kRecordingHint = "手指上滑，取消发送";
  static constexpr const char* kCancelHint = "松开手指，取消发送";

  GVTaxiVoiceViewController();
  ~GVTaxiVoiceViewController() override;

  void viewDidLoad() override;

  bool isShowToast() const { return isShowToast_; }
  void setIsShowToast(bool show);
  bool isShowVoiceCancelUI() const { return isShowVoiceCancelUI_; }
  void setIsShowVoiceCancelUI(bool show);
  void updateCircleView(float percent);

  GVTaxiCircleView* circleView() const { return circleView_.get(); }
  platform::ImageView* voiceView() const { return voiceView_.get(); }
  platform::ImageView* voiceCancelButton() const { return voiceCancelView_.get(); }
  platform::Button* bottomButton() const { return bottomButton_.get(); }
  platform::ImageView* leftVoiceImageView() const { return leftWave_.get(); }
  int waveFrame() const { return waveFrame_; }

 private:
  void startWaves();
  void stopWaves();
  void showWaveFrame();

  bool isShowToast_ = false;
  bool isShowVoiceCancelUI_ = false;
  std::shared_ptr<platform::ImageView> backgroundImageView_, voiceView_, voiceCancelView_, leftWave_, rightWave_;
  std::shared_ptr<GVTaxiCircleView> circleView_;
  std::shared_ptr<platform::Button> bottomButton_;
  std::shared_ptr<platform::Timer> waveTimer_;
  int waveFrame_ = 0;
};
