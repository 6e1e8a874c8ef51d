#pragma once
// A short notice: a rounded dark box with a picture and a line of text side by side, fading in,
// staying a while and fading out. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

class UINotifyView : public platform::View {
 public:
  static platform::Rect defaultFrame() { return {0, 0, 280, 45}; }
  static std::shared_ptr<UINotifyView> notifyViewWithImage(platform::ImageRef image, const std::string& text);

  UINotifyView(platform::ImageRef image, const std::string& text);

  const platform::ImageRef& image() const { return image_; }
  void setImage(platform::ImageRef image);
  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  void setRoundness(double roundness);
  void setBorderColor(const platform::Color& color);
  double currentOpacity() const { return currentOpacity_; }
  void setCurrentOpacity(double opacity);
  bool isAnimating() const { return isAnimating_; }

  // Fades in over `speed` seconds, waits `duration`, fades out, then runs `completion`.
  void presentWithDuration(double duration, double speed, platform::View* view, std::function<void()> completion);
  void fadeAfter(double duration, double speed, std::function<void()> completion);
  void stop();

  platform::ImageView& imageView() { return *imageView_; }
  platform::Label& textLabel() { return *textLabel_; }

 private:
  void place();

  platform::ImageRef image_;
  std::string text_;
  double roundness_ = 10;
  platform::Color borderColor_ = platform::Color::clear();
  double currentOpacity_ = 0;
  double destinationOpacity_ = 0.75;
  bool isAnimating_ = false;
  uint64_t generation_ = 0;
  std::shared_ptr<platform::View> backgroundView_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::Label> textLabel_;
};
