#pragma once
// A progress bar: a track and, over its left part, the progress (0 to 1), drawn with track and
// progress images when set (stretched), else with tint colours. Main thread only.
#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

namespace platform {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
 public:
  explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

  double progress() const { return progress_; }
  void setProgress(double progress, bool animated = false);
  ProgressViewStyle progressViewStyle() const { return style_; }
  const ImageRef& trackImage() const { return trackImage_; }
  void setTrackImage(ImageRef image) { trackImage_ = std::move(image); setNeedsDisplay(); }
  const ImageRef& progressImage() const { return progressImage_; }
  void setProgressImage(ImageRef image) { progressImage_ = std::move(image); setNeedsDisplay(); }
  void setTrackTintColor(std::optional<Color> color) { trackTint_ = color; setNeedsDisplay(); }
  void setProgressTintColor(std::optional<Color> color) { progressTint_ = color; setNeedsDisplay(); }

  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  ProgressViewStyle style_;
  double progress_ = 0;
  ImageRef trackImage_;
  ImageRef progressImage_;
  std::optional<Color> trackTint_;
  std::optional<Color> progressTint_;
};

}  // namespace platform
