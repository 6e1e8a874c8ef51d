#pragma once
// Dots for pages: the current one bright. A tap on the left or right half moves one page back
// or forward and sends value-changed. Main thread only.
#include "platform/ui/control.hpp"

namespace platform {

class PageControl : public Control {
 public:
  static constexpr double kDotSize = 7;
  static constexpr double kDotSpacing = 9;

  explicit PageControl(const Rect& frame = Rect());

  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides);
  std::optional<Color> pageIndicatorTintColor() const { return dotColor_; }
  void setPageIndicatorTintColor(std::optional<Color> color) { dotColor_ = color; setNeedsDisplay(); }
  std::optional<Color> currentPageIndicatorTintColor() const { return currentDotColor_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentDotColor_ = color; setNeedsDisplay(); }

  Size sizeForNumberOfPages(int pages) const;
  void endTrackingWithTouch(const Touch& touch, const Event* event) override;
  void drawRect(BitmapContext& context, const Rect& rect) override;

 private:
  void updateVisibility();

  int pages_ = 0;
  int current_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> dotColor_;
  std::optional<Color> currentDotColor_;
};

}  // namespace platform
